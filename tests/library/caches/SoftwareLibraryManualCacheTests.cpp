/*
 * Tests the manual cache, which turns a catalog asset into a verified file in a local folder.
 * Address rules are checked on plain text first; the other tests let localCopy fetch from the
 * loopback host and then compare the returned path, the folder's entries and the number of
 * requests. Stored files are named after the content's digest, so a test that must force a
 * download uses another folder or another content. The last test replaces the closing steps of a
 * durable write to make them fail on demand.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <cerrno>
#include <unistd.h>

#include "CacheFixture.h"
#include "RunToEnd.h"
#include "common/FileFailure.h"
#include "library/LibraryJSON.h"
#include "library/SoftwareLibraryManualCache.h"

using namespace cache_fixture;
using library::SoftwareLibraryAsset;
using library::SoftwareLibraryManualCache;
using library::SoftwareLibraryManualFailure;

namespace {
const QByteArray manualsPath = "/dl/software/RiDoZuzizav/Documents/Manuals/";

// An asset that matches `content` in size and digest, whatever the host later answers for that
// name.
SoftwareLibraryAsset manual(const QByteArray& name, const QByteArray& content) {
    SoftwareLibraryAsset asset;
    asset.id = "manual-" + name.toStdString();
    asset.kind = "manual";
    asset.matchStatus = "candidate";
    asset.manualURL = QUrl("https://127.0.0.1" + manualsPath + name);
    asset.sha256 = sha256Of(content).toStdString();
    asset.byteSize = content.size();
    return asset;
}

// Hidden and system entries are included so that leftover temporary files and broken links show up
// too. Sorting makes the list comparable.
QStringList entries(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

std::optional<SoftwareLibraryManualFailure::Kind> failureOf(const TaskOutcome<QString>& outcome) {
    // An error of another type gives nullopt, just as success does, and so never equals an
    // expected kind.
    if (auto failure = outcome.errorAs<SoftwareLibraryManualFailure>()) {
        return failure->kind();
    }
    return std::nullopt;
}
} // namespace

TEST(SoftwareLibraryManualCache, AcceptsOnlyManualAddressesOfTheDownloadHostAsWritten) {
    const QString base = "https://downloads.example.test/dl/software/RiDoZuzizav/Documents/Manuals/";
    // The address is judged as written. Capitals in the scheme or host are refused although a URL
    // parser treats them as equal, while the extension may have either case and the default port
    // 443 may be spelled out. "%2E%2E" is an encoded ".." and "%5C" an encoded backslash, and both
    // are refused like the plain parent step.
    const std::pair<QString, bool> cases[] = {
        {base + "a.pdf", true},
        {base + "sub/a.txt", true},
        {base + "A.PDF", true},
        {"https://downloads.example.test:443/dl/software/RiDoZuzizav/Documents/Manuals/a.pdf", true},
        {"HTTPS://downloads.example.test/dl/software/RiDoZuzizav/Documents/Manuals/a.pdf", false},
        {"https://Downloads.example.test/dl/software/RiDoZuzizav/Documents/Manuals/a.pdf", false},
        {"http://downloads.example.test/dl/software/RiDoZuzizav/Documents/Manuals/a.pdf", false},
        {"https://downloads.example.test:8443/dl/software/RiDoZuzizav/Documents/Manuals/a.pdf", false},
        {"https://me@downloads.example.test/dl/software/RiDoZuzizav/Documents/Manuals/a.pdf", false},
        {base + "a.pdf?x=1", false},
        {base + "a.pdf#p2", false},
        {base + "a.doc", false},
        {base + "../a.pdf", false},
        {base + "%2E%2E/a.pdf", false},
        {base + "a%5Cb.pdf", false},
        {"https://downloads.example.test/dl/software/RiDoZuzizav/Documents/a.pdf", false},
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(SoftwareLibraryManualCache::accepts(text, "downloads.example.test"), accepted)
            << text.toStdString();
    }
}

TEST(SoftwareLibraryManualCache, TextManualsAreLimitedTo1MiBBeforeAnyRequest) {
    HostFixture host;
    ASSERT_TRUE(host.started);
    SoftwareLibraryManualCache cache(host.downloader(), {}, HostFixture::downloadHost);
    const QString folder = host.folder("Manuals");

    // One byte above 1 MiB (1,048,576). The host has no such file, so a request would end in a
    // 404; the empty request list shows that none was sent.
    const QByteArray tooLong(1'048'577, 't');
    auto refused = runToEnd(cache.localCopy(manual("long.txt", tooLong), folder));
    EXPECT_EQ(failureOf(refused), SoftwareLibraryManualFailure::Kind::unavailable);
    EXPECT_TRUE(host.server.requests().isEmpty());

    // An address whose scheme the catalog wrote in capitals is refused, also once parsed (which
    // lower-cases it), and nothing is requested.
    SoftwareLibraryAsset shouted = manual("a.txt", "text");
    const std::string written = "HTTPS://127.0.0.1" + manualsPath.toStdString() + "a.txt";
    shouted.manualURL = QUrl(QString::fromStdString(written));
    // QUrl has already lower-cased the scheme in manualURL, so the capitals can be seen in this
    // text alone.
    shouted.manualURLText = written;
    EXPECT_EQ(failureOf(runToEnd(cache.localCopy(shouted, folder))),
              SoftwareLibraryManualFailure::Kind::unavailable);
    EXPECT_TRUE(host.server.requests().isEmpty());
    // Decoding has to fill manualURLText from the JSON as it stands, or the check above would have
    // nothing to work with for a real catalog.
    const auto decoded = SoftwareLibraryAsset::decode(
        library::LibraryJSON::parse(R"({"id":"m","name":"M","kind":"manual","sourceURL":"https://a.test/",)"
                                    R"("credit":"","matchStatus":"","matchReason":"","manualURL":")" +
                                    written + "\"}"),
        "asset");
    EXPECT_EQ(decoded.manualURLText, written);

    // Exactly at the limit, and therefore accepted.
    const QByteArray longest(1'048'576, 't');
    host.files[manualsPath + "longest.txt"] = HostFixture::file(longest, "text/plain");
    const SoftwareLibraryAsset asset = manual("longest.txt", longest);
    auto stored = runToEnd(cache.localCopy(asset, folder));
    ASSERT_TRUE(stored.value) << (stored.error ? "failed" : "unfinished");
    // The stored name is the digest plus the extension, not the name from the address.
    EXPECT_EQ(*stored.value, QDir(folder).filePath(QString::fromStdString(*asset.sha256) + ".txt"));
    EXPECT_EQ(readFile(*stored.value), longest);
}

TEST(SoftwareLibraryManualCache, DownloadsOnceVerifiesAndNeverLeavesAPartialFile) {
    HostFixture host;
    ASSERT_TRUE(host.started);
    SoftwareLibraryManualCache cache(host.downloader(), {}, HostFixture::downloadHost);
    const QString folder = host.folder("Manuals");
    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(200'000, 'p');
    SoftwareLibraryAsset asset = manual("Guide.PDF", pdf);
    host.files[manualsPath + "Guide.PDF"] = HostFixture::file(pdf, "application/pdf");

    auto first = runToEnd(cache.localCopy(asset, folder));
    ASSERT_TRUE(first.value);
    EXPECT_EQ(host.server.requests().size(), 1);
    // The address ends in ".PDF", but the stored file's extension is lower-case.
    const QString name = QString::fromStdString(*asset.sha256) + ".pdf";
    EXPECT_EQ(entries(folder), QStringList({name}));
    EXPECT_EQ(readFile(*first.value), pdf);

    auto second = runToEnd(cache.localCopy(asset, folder));
    ASSERT_TRUE(second.value);
    EXPECT_EQ(*second.value, *first.value);
    EXPECT_EQ(host.server.requests().size(), 1); // the verified copy is used without a request

    // Same size, other content: changed, and the folder is as it was.
    QByteArray expected = pdf;
    expected[100] = 'e';
    QByteArray other = pdf;
    other[100] = 'q';
    SoftwareLibraryAsset changedAsset = manual("Other.pdf", expected);
    host.files[manualsPath + "Other.pdf"] = HostFixture::file(other, "application/pdf");
    auto changed = runToEnd(cache.localCopy(changedAsset, folder));
    EXPECT_EQ(failureOf(changed), SoftwareLibraryManualFailure::Kind::changed);
    EXPECT_EQ(entries(folder), QStringList({name}));

    // A copy whose bytes changed on disk is fetched again and replaced.
    QByteArray damaged = pdf;
    // Turns the "4" of "1.4" into "!". The size stays the same, so the copy must be checked by
    // content and not by length.
    damaged[7] = '!';
    writeFile(*first.value, damaged);
    auto repaired = runToEnd(cache.localCopy(asset, folder));
    ASSERT_TRUE(repaired.value);
    EXPECT_EQ(readFile(*repaired.value), pdf);
    EXPECT_EQ(entries(folder), QStringList({name}));

    // A redirect to another host is not followed.
    LoopbackHttpsResponse redirect;
    redirect.status = 302;
    redirect.reason = "Found";
    // The target is this same server under another host name, and it does serve Guide.PDF.
    // Following the redirect would succeed, so the failure shows that it was refused.
    redirect.headers = {{"Location", "https://localhost:" + QByteArray::number(host.server.port()) +
                                         manualsPath + "Guide.PDF"}};
    host.files[manualsPath + "Moved.pdf"] = redirect;
    // A separate folder, because the asset has the digest of the copy stored above and would
    // otherwise be served from it.
    auto moved = runToEnd(cache.localCopy(manual("Moved.pdf", pdf), host.folder("Elsewhere")));
    ASSERT_EQ(failureOf(moved), SoftwareLibraryManualFailure::Kind::response);
    EXPECT_EQ(userMessage(*moved.errorAs<SoftwareLibraryManualFailure>()),
              "The manual could not be downloaded. Please try again.");
    EXPECT_TRUE(entries(host.folder("Elsewhere")).isEmpty());

    // A link at the destination is never read or written through.
    const QString linkedFolder = host.folder("Linked");
    QDir().mkpath(linkedFolder);
    const QString target = host.folder("target.pdf");
    // The target holds the expected bytes, so the refusal is due to the link and not to its
    // content.
    writeFile(target, pdf);
    QFile::link(target, QDir(linkedFolder).filePath(name));
    auto linked = runToEnd(cache.localCopy(asset, linkedFolder));
    EXPECT_EQ(failureOf(linked), SoftwareLibraryManualFailure::Kind::unavailable);
    EXPECT_EQ(entries(linkedFolder), QStringList({name}));
    // The link is still a link, so it was not replaced by a downloaded file either.
    EXPECT_TRUE(QFileInfo(QDir(linkedFolder).filePath(name)).isSymLink());
}

// The download is written durably: a close or a folder flush that fails at the end is reported and
// never leaves a partial file. A failed close leaves no file; a folder flush fails after the rename,
// when the whole file is already in place, and the file stays (a durable write never removes what it
// renamed into place).
TEST(SoftwareLibraryManualCache, AFailingCloseOrFolderFlushIsReportedAndLeavesNoPartialFile) {
    // Which step fails in this round, and how many files the folder must hold afterwards.
    struct Case {
        const char* name;
        bool failClose;
        bool failFolderFlush;
        qsizetype filesLeft;
    };
    for (const Case& c : {Case{"close", true, false, 0}, Case{"folder flush", false, true, 1}}) {
        HostFixture host;
        ASSERT_TRUE(host.started);
        // Starts at zero in each round, and is declared before the steps that refer to it.
        int fsyncCalls = 0;
        common::DurableSteps steps;
        // The call is counted before the flag is tested, so the count is right in both rounds. The
        // first flush goes through to the system.
        steps.fsync = [&](int fd) {
            // The file is flushed first, its folder second.
            if (++fsyncCalls == 2 && c.failFolderFlush) {
                errno = EIO;
                return -1;
            }
            return ::fsync(fd);
        };
        steps.close = [&](int fd) {
            ::close(fd);
            // The descriptor has really been closed by now, so the simulated failure leaks
            // nothing. errno is set after that call because the real close could change it.
            if (c.failClose) {
                errno = ENOSPC;
                return -1;
            }
            return 0;
        };
        SoftwareLibraryManualCache cache(host.downloader(), steps, HostFixture::downloadHost);
        const QString folder = host.folder("Manuals");
        const QByteArray pdf = "%PDF-1.4\n" + QByteArray(70'000, 'p');
        host.files[manualsPath + "Guide.pdf"] = HostFixture::file(pdf, "application/pdf");

        auto stored = runToEnd(cache.localCopy(manual("Guide.pdf", pdf), folder));
        // Even when the whole file is in place, a failed folder flush means that no path is
        // returned.
        EXPECT_FALSE(stored.value) << c.name;
        auto failure = stored.errorAs<common::FileFailure>();
        ASSERT_TRUE(failure) << c.name;
        // The error number set by the failing step must reach the caller unchanged.
        EXPECT_EQ(failure->errorNumber(), c.failClose ? ENOSPC : EIO) << c.name;
        EXPECT_EQ(entries(folder).size(), c.filesLeft)
            << c.name << ": " << entries(folder).join(", ").toStdString();
        // Runs for the folder flush case, where one file stays: it must hold the whole download.
        // After a failed close the folder is empty and there is nothing to compare.
        for (const QString& name : entries(folder)) {
            QFile kept(QDir(folder).filePath(name));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(kept.readAll(), pdf) << c.name;
        }
    }
}
