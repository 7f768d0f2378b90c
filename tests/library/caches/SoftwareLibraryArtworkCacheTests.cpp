/*
 * Tests the artwork cache from download to trimming, with pictures generated on the spot. For
 * remote thumbnails the helpers build a PNG and an asset whose size and digest describe it, and
 * the test then decides what the host really answers, which may differ. One test holds responses
 * back on the server to observe how many downloads run at once. Trimming is tried on a folder of
 * made-up files, and personal pictures are read from disk without any host.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CacheFixture.h"
#include "RunToEnd.h"
#include "library/LibraryArtworkRules.h"
#include "library/SoftwareLibraryArtworkCache.h"
#include "library/SoftwareLibraryManualFailure.h"

using namespace cache_fixture;
using library::SoftwareLibraryArtworkCache;
using library::SoftwareLibraryArtworkFailure;
using library::SoftwareLibraryAsset;

namespace {
const QByteArray thumbnailsPath = "/dl/software/RiDoZuzizav/Artwork/Thumbnails/";

// Bitwise CRC-32 as PNG chunks require it. The expression 0u - (crc & 1u) is all ones when the
// lowest bit is set and zero otherwise, so the polynomial is applied without a branch.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

// A valid PNG of the given pixel size, padded with a private chunk to exactly `size` bytes.
QByteArray pngOfSize(int width, int height, qsizetype size = 0) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png = encoded(image, "png");
    if (size > 0) {
        // A chunk adds 12 bytes to its data: 4 for the length, 4 for the type and 4 for the CRC.
        // Subtracting them makes the result exactly `size` bytes; `size` must therefore be at
        // least 12 above the plain PNG's length.
        const qsizetype padding = size - png.size() - 12;
        // The lower-case first letter marks the chunk as ancillary, so a decoder that does not
        // know it skips it and the picture stays valid.
        QByteArray chunk = "prVt" + QByteArray(padding, 'z');
        QByteArray length(4, 0);
        qToBigEndian(static_cast<quint32>(padding), length.data());
        QByteArray crc(4, 0);
        // The CRC covers the type and the data but not the length field, which is why `chunk`
        // starts with the type.
        qToBigEndian(crc32(chunk), crc.data());
        // IEND carries no data and so takes up the last 12 bytes.
        png.insert(png.size() - 12, length + chunk + crc); // before IEND
    }
    return png;
}

// Size and digest are taken from `data`, not from what the host serves. A test can therefore
// describe one picture and answer with another.
SoftwareLibraryAsset thumbnailAsset(const QByteArray& name, const QByteArray& data) {
    SoftwareLibraryAsset asset;
    asset.id = "art-" + name.toStdString();
    asset.kind = "cover";
    asset.matchStatus = "candidate";
    asset.thumbnailURL = QUrl("https://127.0.0.1" + thumbnailsPath + name);
    asset.thumbnailSHA256 = sha256Of(data).toStdString();
    asset.thumbnailByteSize = data.size();
    return asset;
}

// Success and errors of another type both give nullopt, so comparing with an expected kind fails
// for them too.
std::optional<SoftwareLibraryArtworkFailure::Kind> failureOf(const TaskOutcome<QByteArray>& outcome) {
    if (auto failure = outcome.errorAs<SoftwareLibraryArtworkFailure>()) {
        return failure->kind();
    }
    return std::nullopt;
}

QString cacheFile(const QString& folder, const SoftwareLibraryAsset& asset) {
    return QDir(folder).filePath(QString::fromStdString(library::artwork_rules::cacheKey(asset)) + ".png");
}
} // namespace

TEST(SoftwareLibraryArtworkCache, ThumbnailsAreLimitedTo2MiBAnd640PixelsAndStoredAsDownloaded) {
    HostFixture host;
    ASSERT_TRUE(host.started);
    SoftwareLibraryArtworkCache cache(host.downloader(), HostFixture::downloadHost);
    const QString folder = host.folder("Artwork");

    // Exactly 2 MiB (2 x 1,048,576 bytes), the largest size that must still pass.
    const QByteArray largest = pngOfSize(64, 64, 2'097'152);
    ASSERT_EQ(largest.size(), 2'097'152);
    ASSERT_FALSE(QImage::fromData(largest).isNull());
    LoopbackHttpsResponse chunked = HostFixture::file(largest, "image/png");
    // Chunked transfer announces no total length, so this download reaches the limit without a
    // size in its headers.
    chunked.framing = LoopbackHttpsResponse::Framing::chunked;
    host.files[thumbnailsPath + "largest.png"] = chunked;
    const SoftwareLibraryAsset asset = thumbnailAsset("largest.png", largest);
    auto fetched = runToEnd(cache.thumbnail(asset, folder));
    ASSERT_TRUE(fetched.value) << (fetched.error ? "failed" : "unfinished");
    EXPECT_EQ(*fetched.value, largest);
    EXPECT_EQ(readFile(cacheFile(folder, asset)), largest);
    // The second call must be served from the folder: the request count stays at 1.
    auto again = runToEnd(cache.thumbnail(asset, folder));
    ASSERT_TRUE(again.value);
    EXPECT_EQ(host.requestsFor(thumbnailsPath + "largest.png"), 1);

    const QByteArray oneMore = pngOfSize(64, 64, 2'097'153);
    // One byte too many has to be refused both when the length is declared in advance and when it
    // shows only as the data arrives.
    for (auto framing : {LoopbackHttpsResponse::Framing::declared, LoopbackHttpsResponse::Framing::chunked}) {
        LoopbackHttpsResponse response = HostFixture::file(oneMore, "image/png");
        response.framing = framing;
        host.files[thumbnailsPath + "more.png"] = response;
        SoftwareLibraryAsset tooLarge = thumbnailAsset("more.png", oneMore);
        tooLarge.thumbnailByteSize = 2'097'152; // the catalog's limit allows no more
        auto refused = runToEnd(cache.thumbnail(tooLarge, folder));
        EXPECT_EQ(failureOf(refused), SoftwareLibraryArtworkFailure::Kind::oversized);
    }

    // One pixel wider than allowed. Size and digest match the asset, so the dimensions are what
    // fails, and nothing may be stored.
    const QByteArray wide = pngOfSize(641, 10);
    host.files[thumbnailsPath + "wide.png"] = HostFixture::file(wide, "image/png");
    const SoftwareLibraryAsset wideAsset = thumbnailAsset("wide.png", wide);
    auto invalid = runToEnd(cache.thumbnail(wideAsset, folder));
    EXPECT_EQ(failureOf(invalid), SoftwareLibraryArtworkFailure::Kind::invalidImage);
    EXPECT_FALSE(QFile::exists(cacheFile(folder, wideAsset)));

    // Other bytes of the same size fail the digest; a redirect off the thumbnails area is refused.
    QByteArray other = pngOfSize(32, 32);
    // The asset has to be made before the byte is changed, so that it holds the digest of the
    // original.
    SoftwareLibraryAsset mismatched = thumbnailAsset("other.png", other);
    // The byte just before the 12-byte IEND chunk. Changing it in place keeps the size equal,
    // which leaves the digest as the difference.
    other[other.size() - 13] = 'x';
    host.files[thumbnailsPath + "other.png"] = HostFixture::file(other, "image/png");
    EXPECT_EQ(failureOf(runToEnd(cache.thumbnail(mismatched, folder))),
              SoftwareLibraryArtworkFailure::Kind::fingerprint);
    LoopbackHttpsResponse redirect;
    redirect.status = 302;
    // The target is on the same host but outside the Thumbnails folder.
    redirect.headers = {{"Location", "/dl/software/RiDoZuzizav/Elsewhere/a.png"}};
    host.files[thumbnailsPath + "moved.png"] = redirect;
    EXPECT_EQ(failureOf(runToEnd(cache.thumbnail(thumbnailAsset("moved.png", wide), folder))),
              SoftwareLibraryArtworkFailure::Kind::response);

    // A link named like the cache file is neither read nor overwritten; the data still comes back.
    const QByteArray small = pngOfSize(20, 20);
    host.files[thumbnailsPath + "small.png"] = HostFixture::file(small, "image/png");
    const SoftwareLibraryAsset smallAsset = thumbnailAsset("small.png", small);
    const QString elsewhere = host.folder("elsewhere.png");
    // The link's target holds the correct bytes, so the returned data alone could not show whether
    // the link was read. The single request counted at the end does.
    writeFile(elsewhere, small);
    // The cache folder already exists at this point, because the first download was stored in it.
    QFile::link(elsewhere, cacheFile(folder, smallAsset));
    auto linked = runToEnd(cache.thumbnail(smallAsset, folder));
    ASSERT_TRUE(linked.value);
    EXPECT_EQ(*linked.value, small);
    EXPECT_TRUE(QFileInfo(cacheFile(folder, smallAsset)).isSymLink());
    EXPECT_EQ(host.requestsFor(thumbnailsPath + "small.png"), 1);
}

TEST(SoftwareLibraryArtworkCache, AtMostFourDownloadsAreInFlight) {
    HostFixture host;
    ASSERT_TRUE(host.started);
    SoftwareLibraryArtworkCache cache(host.downloader(), HostFixture::downloadHost);
    const QString folder = host.folder("Artwork");
    QList<SoftwareLibraryAsset> assets;
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "t" + QByteArray::number(i) + ".png";
        // A different width for each picture gives five different contents.
        const QByteArray data = pngOfSize(10 + i, 10);
        host.files[thumbnailsPath + name] = HostFixture::file(data, "image/png");
        assets.append(thumbnailAsset(name, data));
    }
    // From here on the server keeps requests unanswered, so downloads pile up and can be counted.
    host.server.setHolding(true);
    // Sized in advance, because the running tasks keep pointers to the elements and growing the
    // list could move them.
    QList<TaskOutcome<QByteArray>> outcomes(5);
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < 5; ++i) {
        running.push_back(runtoend_detail::capture(cache.thumbnail(assets[i], folder), &outcomes[i]));
    }
    ASSERT_TRUE(spinUntil([&] { return host.server.heldCount() == 4; }));
    // Gives a fifth request time to arrive if the cache were to send one; checking at once could
    // miss it.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(host.server.heldCount(), 4); // the fifth waits
    EXPECT_EQ(cache.active(), 4);
    // Holding ends before the release, so the fifth download, which starts once a place is free,
    // is answered straight away.
    host.server.setHolding(false);
    host.server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.finished; });
    }));
    for (const auto& outcome : outcomes) {
        EXPECT_TRUE(outcome.value);
    }
    // The peak over the whole run, which also covers the moment when the fifth download took over
    // a place.
    EXPECT_EQ(host.server.mostHeld(), 4);
    EXPECT_EQ(host.server.requests().size(), 5);
    EXPECT_EQ(cache.active(), 0);
}

TEST(SoftwareLibraryArtworkCache, TrimRemovesTheOldestCacheFilesOnly) {
    QTemporaryDir folder;
    // Creates a file of the given size without writing data, as ftruncate merely sets the length.
    // Its times are set `age` seconds before a fixed instant, so the order of age does not depend
    // on how fast the test runs.
    const auto makeFile = [&](const QString& name, qint64 size, qint64 age) {
        const QString path = folder.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        const struct timespec times[2] = {{1'700'000'000 - age, 0}, {1'700'000'000 - age, 0}};
        ::futimens(fd, times);
        ::close(fd);
    };
    const qint64 mebibyte = 1'048'576;
    QStringList keys;
    for (int i = 0; i < 13; ++i) { // 130 MiB, 10 MiB each; key 0 is the oldest
        // Builds 64 hex digits, the shape of a cache key. The first two are 10 + i and keep the
        // names distinct: i = 0 gives "10aaa...", i = 7 gives "17bbb...".
        keys.append(QString(64, QChar(u'a' + i % 6)).replace(0, 2, QString::number(10 + i)) + ".png");
        makeFile(keys.last(), 10 * mebibyte, 1000 - i);
    }
    // Older and larger than any key file, but not named like one. Were it counted, the total would
    // be 180 MiB and removing key 0 would not be enough.
    makeFile("notes.txt", 50 * mebibyte, 5000);
    const QString linkName = QString(64, u'f') + ".png";
    // Named like a cache file but a link, so it must be left in place.
    QFile::link(folder.filePath(keys.last()), folder.filePath(linkName));

    // Removing key 0 brings the 130 MiB down to 120 MiB, where trimming stops.
    SoftwareLibraryArtworkCache::trim(folder.path());
    EXPECT_FALSE(QFile::exists(folder.filePath(keys[0])));
    for (int i = 1; i < 13; ++i) {
        EXPECT_TRUE(QFile::exists(folder.filePath(keys[i]))) << i;
    }
    EXPECT_TRUE(QFile::exists(folder.filePath("notes.txt")));
    EXPECT_TRUE(QFileInfo(folder.filePath(linkName)).isSymLink());
}

TEST(SoftwareLibraryArtworkCache, PersonalPicturesAreTurnedUprightReducedAndNeverCached) {
    QTemporaryDir root;
    const QString libraryID = "3f1d2c4b-5a69-4e7d-8c0b-1a2b3c4d5e6f";
    // Stored 4000 x 3000 with the top-left quarter red; orientation 6 turns it a quarter clockwise.
    QImage stored(4000, 3000, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 1500; ++y) {
        for (int x = 0; x < 2000; ++x) {
            stored.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    QByteArray jpeg = encoded(stored, "jpg");
    // An EXIF block whose one entry is the orientation, placed right after the start marker.
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"
                                                "0001"
                                                "011200030000000100060000"
                                                "00000000");
    // The two zero bytes are added as an array because a string literal would end at the first of
    // them.
    QByteArray exif = "Exif" + QByteArray(2, 0) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    QByteArray length(2, 0);
    // A JPEG segment's length counts its own two bytes but not the marker: 6 + 26 bytes of content
    // give 34.
    qToBigEndian(static_cast<quint16>(exif.size() + 2), length.data());
    // Offset 2 is right behind the two-byte start marker.
    jpeg.insert(2, segment + length + exif);
    // Guards the test itself: above 8 MiB the picture would be refused for its size.
    ASSERT_LT(jpeg.size(), 8'388'608);

    const QString path = root.filePath("PersonalLibrary/" + libraryID + "/Assets/cover.jpg");
    writeFile(path, jpeg);
    SoftwareLibraryAsset asset;
    // The identifier repeats the name of the library folder in the path.
    asset.id = "personal:" + libraryID.toStdString() + ":asset:cover";
    asset.kind = "cover";
    asset.matchStatus = "personal";
    asset.sha256 = sha256Of(jpeg).toStdString();
    asset.byteSize = jpeg.size();
    asset.thumbnailURL = QUrl::fromLocalFile(path);
    asset.thumbnailSHA256 = asset.sha256;
    asset.thumbnailByteSize = jpeg.size();

    // Built without a download session, since a personal picture is read from disk.
    SoftwareLibraryArtworkCache cache;
    const QString folder = root.filePath("Artwork");
    auto outcome = runToEnd(cache.thumbnail(asset, folder));
    ASSERT_TRUE(outcome.value) << (outcome.error ? "failed" : "unfinished");
    // The result is PNG although the source is a JPEG, so the picture was encoded anew.
    QImage picture = QImage::fromData(*outcome.value, "PNG");
    ASSERT_FALSE(picture.isNull());
    // Upright, the picture is 3000 x 4000. Reducing the longer side to 640 gives a width of 3000 x
    // 640 / 4000 = 480.
    EXPECT_EQ(picture.size(), QSize(480, 640));
    // Upright: the red quarter is now at the top right.
    EXPECT_GT(qRed(picture.pixel(440, 40)), 200);
    EXPECT_LT(qRed(picture.pixel(40, 40)), 60);
    EXPECT_FALSE(QDir(folder).exists() && !QDir(folder).isEmpty());

    // A personal picture above 8 MiB fails the file check before it is read.
    asset.byteSize = 8'388'609;
    auto refused = runToEnd(cache.thumbnail(asset, folder));
    // The refusal comes as the manual failure type and not as an artwork failure. The file itself
    // is unchanged; its recorded size is what went over the limit.
    EXPECT_TRUE(refused.errorAs<library::SoftwareLibraryManualFailure>());
}
