/*
 * Builds a catalog as JSON text, and the PNG covers to go with it, from a few arguments and no
 * stored state. catalogText() derives the name, IDs, category, medium and cover of each title from
 * its index, and calls release() once per title for the nested release object. The same arguments
 * therefore give the same text on every run, so tests can name a title by its index. coverPNG() is
 * separate: it needs only an asset ID, and BrowserFixture calls it to answer thumbnail requests.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <array>
#include <string>

// A made-up catalog of any size for the browser's tests, screenshots and benchmark: titles of the
// catalog's software types with a cover on two titles of three, and a few personal titles; and the
// cover pictures a companion would answer for them.
namespace generatedCatalog {

// Both the title and the release IDs of personal entries start with this; the title or release
// part and the index follow it, so the two kinds of ID never coincide.
inline QString personalPrefix() {
    return QStringLiteral("personal:5f0c3a9e-0000-4000-8000-000000000001:");
}

// The number drives what varies besides the passed texts: the system, the size and the thumbnail's
// file name. The personal and cover flags are independent of each other, so a personal release may
// have a cover too.
inline QJsonObject release(const QString& titleID, const QString& id, const QString& name,
                           const QString& category, const QString& media, bool personal, bool cover,
                           int number) {
    QJsonArray assets;
    if (cover) {
        // The digest is taken from the release ID rather than from picture bytes: 64 hex digits
        // that differ between releases and stay the same between runs. Both hash fields of the
        // asset carry it.
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex());
        assets.append(QJsonObject{
            {"id", QStringLiteral("cover-") + id},
            {"name", QStringLiteral("Cover")},
            {"kind", QStringLiteral("cover")},
            {"sourceURL", QStringLiteral("https://archive.example.org/details/cover-") + id},
            {"sha256", digest},
            {"byteSize", 20000},
            {"credit", QStringLiteral("Scan by the Archive")},
            {"matchStatus", QStringLiteral("matched")},
            {"matchReason", QStringLiteral("same name")},
            {"thumbnailURL",
             QStringLiteral("https://downloads.yarrowplus.net/dl/software/RiDoZuzizav/Artwork/"
                            "Thumbnails/cover-%1.png")
                 .arg(number)},
            {"thumbnailSHA256", digest},
            {"thumbnailByteSize", 20000},
        });
    }
    // Numbers 0, 3, 6 and so on become coco3, the rest coco2, so a generated catalog of two titles
    // or more holds both systems.
    QJsonObject metadata{{"system", number % 3 == 0 ? QStringLiteral("coco3") : QStringLiteral("coco2")}};
    // The key is added for personal releases alone; a catalog release has no such key, rather than
    // one set to false.
    if (personal) {
        metadata.insert("personal", true);
    }
    // Sizes run from 35000 to 634999 and do not simply rise with the number: 1 gives 42919, while
    // 76 wraps round to 36844. The product fits a 32-bit int up to number 271181. A personal
    // release has an empty download list.
    return QJsonObject{
        {"id", id},
        {"titleID", titleID},
        {"name", name},
        {"category", category},
        {"mediaType", media},
        {"contentRole", QStringLiteral("primary")},
        {"sourceURL", QStringLiteral("https://archive.example.org/details/") + id},
        {"packageSHA256", QString(64, QLatin1Char('0'))},
        {"byteSize", 35000 + (number * 7919) % 600000},
        {"languageStatus", QStringLiteral("english")},
        {"metadata", metadata},
        {"setup", QJsonObject{{"status", QStringLiteral("source-ready")},
                              {"instructions", QStringLiteral("LOADM \"GAME\":EXEC")},
                              {"configuration", QJsonObject{}},
                              {"selectedMembers", QJsonArray{}},
                              {"reasons", QJsonArray{}},
                              {"validation", QJsonObject{}}}},
        {"assets", assets},
        {"downloadURLs", personal ? QJsonArray{}
                                  : QJsonArray{QStringLiteral("https://archive.example.org/download/") + id +
                                               QStringLiteral(".zip")}},
    };
}

// `titles` titles; every `personalEvery`-th one is personal (0: none). With `cassettes`, every third
// title is a cassette release, which the disk library leaves out.
inline std::string catalogText(int titles, int personalEvery = 0, bool cassettes = true) {
    static const std::array<const char*, 16> first = {
        "Pinball", "Dungeon", "Star", "Color", "Castle", "Robot", "Sky",      "Micro",
        "Galaxy",  "Pixel",   "Math", "Word",  "Music",  "Disk",  "Treasure", "Rally"};
    static const std::array<const char*, 12> second = {"Quest",  "Raiders", "Writer", "Blaster",
                                                       "Master", "Trek",    "Wizard", "Tutor",
                                                       "Maker",  "Tools",   "Runner", "Patrol"};
    static const std::array<const char*, 8> categories = {
        "Games/Arcade/Space", "Applications/Word Processing", "Educational/Math", "Music/Players",
        "Utilities/Disk",     "Programming/Languages",        "Games/Adventure",  "Demos/Graphics"};
    // Disk stands twice so that a plain modulo makes two titles of three disks and the third a
    // cassette.
    static const std::array<const char*, 3> media = {"disk", "disk", "cassette"};
    QJsonArray list;
    for (int n = 0; n < titles; ++n) {
        // The test for a positive value also keeps the modulo from dividing by zero. With 7, the
        // indexes 0, 7, 14 and so on are personal, so a non-empty catalog then starts with a
        // personal title.
        const bool personal = personalEvery > 0 && n % personalEvery == 0;
        // The first word changes with each title, the second after 16 and the number after 192, so
        // no name repeats. Index 17 gives "Dungeon Raiders 1", and index 192 gives "Pinball Quest
        // 2".
        const QString name = QStringLiteral("%1 %2 %3")
                                 .arg(QLatin1String(first[n % first.size()]))
                                 .arg(QLatin1String(second[(n / first.size()) % second.size()]))
                                 .arg(n / (first.size() * second.size()) + 1);
        const QString titleID = personal ? personalPrefix() + QStringLiteral("title:%1").arg(n)
                                         : QStringLiteral("archive.generated-%1").arg(n);
        const QString releaseID = personal ? personalPrefix() + QStringLiteral("release:%1").arg(n)
                                           : QStringLiteral("rel-generated-%1").arg(n);
        // Covers are left out where n % 3 is 2, the same indexes that become cassettes. With
        // cassettes on, the disk titles therefore all have a cover; with them off, a third of the
        // disk titles have none.
        list.append(QJsonObject{
            {"id", titleID},
            {"name", name},
            {"identityStatus", personal ? QStringLiteral("personal") : QStringLiteral("suggested")},
            {"releases", QJsonArray{release(titleID, releaseID, name,
                                            QString::fromLatin1(categories[n % categories.size()]),
                                            QString::fromLatin1(cassettes ? media[n % media.size()] : "disk"),
                                            personal, n % 3 != 2, n)}},
        });
    }
    const QJsonObject catalog{{"titles", list},
                              {"metadata", QJsonObject{{"name", QStringLiteral("Generated catalog")}}}};
    return QJsonDocument(catalog).toJson(QJsonDocument::Compact).toStdString();
}

// A cover picture for an asset: a coloured panel with a band and the asset's number, as PNG.
inline QByteArray coverPNG(const std::string& assetID, QSize size = {150, 200}) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(assetID), QCryptographicHash::Sha1);
    // The cast keeps bytes above 127 from turning negative where char is signed. The hue then lies
    // between 0 and 358, within what fromHsv accepts.
    const QColor top = QColor::fromHsv(static_cast<unsigned char>(digest[0]) * 360 / 256, 150, 210);
    // The bottom hue is 40 degrees further on and wraps at 360: a byte of 240 gives 337 at the top
    // and 17 at the bottom.
    const QColor bottom =
        QColor::fromHsv((static_cast<unsigned char>(digest[0]) * 360 / 256 + 40) % 360, 200, 120);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    // A new QImage has undefined pixels, so this fill must cover the whole picture before anything
    // is drawn over it.
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 8),
                     QColor(255, 255, 255, 150));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // All measures follow the height. At 200 the band starts at 133 and is 25 high, and the
    // letters are 33 pixels. A height below 6 would ask for a pixel size of 0, which QFont
    // refuses.
    font.setPixelSize(size.height() / 6);
    font.setBold(true);
    painter.setFont(font);
    // The word is the same on every cover; covers of one size differ by their gradient colours
    // alone, which come from the asset ID.
    painter.drawText(QRect(0, size.height() / 6, size.width(), size.height() / 3), Qt::AlignCenter,
                     QStringLiteral("CoCo"));
    painter.end();
    QByteArray bytes;
    // The buffer writes into the byte array itself, so the array holds the finished PNG once
    // save() returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace generatedCatalog
