/*
 * Checks which personal files SoftwareLibraryLocalAsset::validate accepts where they lie. Each
 * case starts from a PersonalFile, a valid file with a matching asset in a temporary folder, then
 * alters the file, the asset or the address and returns the URL to check. The outcome helper turns
 * the exception, if there is one, into a short word that is compared with the case's expectation.
 * The user messages for both failure kinds are checked at the end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <unistd.h>

#include "CacheFixture.h"
#include "QtTestApplication.h"
#include "common/FileFailure.h"
#include "library/SoftwareLibraryLocalAsset.h"
#include "library/SoftwareLibraryManualFailure.h"

using namespace cache_fixture;
using library::SoftwareLibraryAsset;
using library::SoftwareLibraryLocalAsset;
using library::SoftwareLibraryManualFailure;

namespace {
const QString libraryID = QStringLiteral("3f1d2c4b-5a69-4e7d-8c0b-1a2b3c4d5e6f");
// 18 bytes repeated 100 times make 1,800, far below the maximum of 1,000,000 used in the cases.
const QByteArray content = QByteArray("a personal manual\n").repeated(100);

// A library folder whose file, identifier, size and digest agree, so that a case has to disturb
// just one thing. The temporary folder goes away with the object.
struct PersonalFile {
    QTemporaryDir root;
    SoftwareLibraryAsset asset;
    QString path;

    PersonalFile() {
        path = root.filePath("Users/me/PersonalLibrary/" + libraryID + "/Assets/manual.txt");
        writeFile(path, content);
        asset.id = "personal:" + libraryID.toStdString() + ":asset:7";
        asset.kind = "manual";
        asset.matchStatus = "personal";
        asset.sha256 = sha256Of(content).toUpper().toStdString(); // either case is read
        asset.byteSize = content.size();
    }
};

// What validate() ended with: empty when it passed.
std::string outcome(const std::function<void()>& check) {
    // A refusal and a system error are kept apart, so a case also states why it fails. Exceptions
    // of other types pass through and fail the test.
    try {
        check();
        return "";
    } catch (const SoftwareLibraryManualFailure& failure) {
        return failure.kind() == SoftwareLibraryManualFailure::Kind::unavailable ? "unavailable" : "changed";
    } catch (const common::FileFailure& failure) {
        return failure.errorNumber() == ENOENT ? "no such file" : "file failure";
    }
}
} // namespace

TEST(SoftwareLibraryLocalAsset, PersonalFilesAreCheckedInPlace) {
    struct Case {
        const char* name;
        std::function<QUrl(PersonalFile&)> prepare;
        std::string expected;
    };
    // Gives a file URL without a host, the plain form that the host cases vary.
    const auto at = [](const QString& path) { return QUrl::fromLocalFile(path); };
    const Case cases[] = {
        {"good", [&](PersonalFile& f) { return at(f.path); }, ""},
        {"one folder deeper",
         [&](PersonalFile& f) {
             // The identifier still says ":asset:7", so neither the file name nor its depth below
             // Assets has to match it.
             const QString deeper =
                 f.root.filePath("Users/me/PersonalLibrary/" + libraryID + "/Assets/a/b.txt");
             writeFile(deeper, content);
             return at(deeper);
         },
         ""},
        {"localhost host",
         [&](PersonalFile& f) {
             // "localhost" means this machine and is treated like an empty host.
             QUrl url = at(f.path);
             url.setHost("localhost");
             return url;
         },
         ""},
        {"other host",
         [&](PersonalFile& f) {
             QUrl url = at(f.path);
             url.setHost("example.test");
             return url;
         },
         "unavailable"},
        {"blank in the library folder name",
         [&](PersonalFile& f) {
             // A complete copy exists at this path, so the refusal comes from the folder's name
             // and not from a missing file.
             const QString spaced =
                 f.root.filePath("Users/me/Personal Library/" + libraryID + "/Assets/manual.txt");
             writeFile(spaced, content);
             return at(spaced);
         },
         "unavailable"},
        {"upper-case identifier",
         [&](PersonalFile& f) {
             const QString upper =
                 f.root.filePath("Users/me/PersonalLibrary/" + libraryID.toUpper() + "/Assets/m.txt");
             writeFile(upper, content);
             // The identifier is changed along with the folder. Both agree, which leaves the
             // capitals as the reason for the refusal.
             f.asset.id = "personal:" + libraryID.toUpper().toStdString() + ":asset:7";
             return at(upper);
         },
         "unavailable"},
        {"judged by the last PersonalLibrary",
         [&](PersonalFile& f) {
             // The first PersonalLibrary is followed by "x", which is no library identifier. The
             // file passes because the last one is followed by a proper folder.
             const QString twice =
                 f.root.filePath("PersonalLibrary/x/Assets/PersonalLibrary/" + libraryID + "/Assets/m.txt");
             writeFile(twice, content);
             return at(twice);
         },
         ""},
        {"Assets is a link",
         [&](PersonalFile& f) {
             // The file behind the link has the right content, yet a path that leads through a
             // linked Assets folder is refused.
             const QString elsewhere = f.root.filePath("elsewhere");
             writeFile(elsewhere + "/manual.txt", content);
             const QString linked = f.root.filePath("Users/you/PersonalLibrary/" + libraryID);
             QDir().mkpath(linked);
             ::symlink(QFile::encodeName(elsewhere).constData(),
                       QFile::encodeName(linked + "/Assets").constData());
             return at(linked + "/Assets/manual.txt");
         },
         "unavailable"},
        {"size 0",
         [&](PersonalFile& f) {
             f.asset.byteSize = 0;
             return at(f.path);
         },
         "unavailable"},
        {"above the maximum",
         [&](PersonalFile& f) {
             // One byte above the maximum passed to validate. The file keeps its 1,800 bytes, so
             // the size recorded in the asset is enough to refuse it.
             f.asset.byteSize = 1'000'001;
             return at(f.path);
         },
         "unavailable"},
        {"one byte changed",
         [&](PersonalFile& f) {
             QByteArray other = content;
             // Replaces the "s" of "personal"; the size stays equal and the digest alone reveals
             // the change.
             other[5] = 'X';
             writeFile(f.path, other);
             return at(f.path);
         },
         "changed"},
        {"missing file",
         [&](PersonalFile& f) {
             // A file that is gone surfaces as the system error ENOENT, not as "unavailable".
             QFile::remove(f.path);
             return at(f.path);
         },
         "no such file"},
        {"not personal",
         [&](PersonalFile& f) {
             // The path and content are still good, but an asset not marked as personal may not
             // point to a local file.
             f.asset.matchStatus = "candidate";
             return at(f.path);
         },
         "unavailable"},
    };
    // A new PersonalFile for each case, since the cases rewrite or remove files and edit the
    // asset.
    for (const auto& c : cases) {
        PersonalFile f;
        // Must run before validate is called, because it also changes f.asset.
        const QUrl url = c.prepare(f);
        EXPECT_EQ(outcome([&] { SoftwareLibraryLocalAsset::validate(f.asset, url, 1'000'000); }), c.expected)
            << c.name;
    }

    EXPECT_EQ(
        userMessage(SoftwareLibraryManualFailure(SoftwareLibraryManualFailure::Kind::changed)),
        QString::fromUtf8("The manual did not match the catalog\u2019s saved copy. Please try again later."));
    EXPECT_EQ(userMessage(SoftwareLibraryManualFailure(SoftwareLibraryManualFailure::Kind::unavailable)),
              "This manual is not yet available in the reader.");
}
