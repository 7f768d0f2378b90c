/*
 * Checks the artwork tile from its fixed lookups up to its painted result: symbols and tints by
 * category, captions and accessibility texts, the request key, and then the tile itself against a
 * scripted companion. setArtwork leads to a placeholder when there is no asset, or to a loading
 * state and one thumbnail request; the answer then ends in the image or falls back to the
 * placeholder. The request key, made of the asset's cache key and the pinned revision, decides
 * whether a repeated setArtwork asks again. Tests of the loading state hold the companion's
 * answers and must release them before they wait for the tile to settle.
 */
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "RunToEnd.h"
#include "ScriptedCompanion.h"
#include "ViewTestSupport.h"
#include "library/LibraryArtworkRules.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Library/Browser/ArtworkTilePresenter.h"
#include "ui/Library/Browser/SoftwareLibraryArtworkView.h"
#include "ui/Library/Browser/SoftwareLibraryCategoryStyle.h"

namespace {

using Showing = artworkTile::Showing;
using Tint = SoftwareLibraryCategoryStyle::Tint;

// The digit fills the whole thumbnail digest, so two assets with the same id but different digits
// stand for one catalog entry whose picture has changed.
library::SoftwareLibraryAsset asset(const std::string& id, char digit = 'b') {
    library::SoftwareLibraryAsset a;
    a.id = id;
    a.name = "Cover of " + id;
    a.kind = "cover";
    a.matchStatus = "matched";
    a.sourceURL = QUrl(QStringLiteral("https://archive.example.org/details/") + QString::fromStdString(id));
    a.thumbnailURL =
        QUrl(QStringLiteral("https://downloads.yarrowplus.net/dl/software/RiDoZuzizav/Artwork/Thumbnails/") +
             QString::fromStdString(id) + QStringLiteral(".png"));
    a.thumbnailSHA256 = std::string(64, digit);
    a.thumbnailByteSize = 1000;
    return a;
}

// PNG is lossless and the image is one flat colour, so a test can compare any pixel of the decoded
// picture exactly with the colour given here.
QByteArray png(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Only the last byte is set, so small values of n give distinct tokens; values that differ by 256
// would give the same one.
common::Uuid token(int n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = static_cast<std::uint8_t>(n);
    return common::Uuid(bytes);
}

// Each call makes a new source and a new pinned wrapper around the same companion. Calling it
// twice with one revision therefore shows that the tile compares the request key, not the identity
// of the objects.
std::shared_ptr<const ArtworkSource> pinnedSource(std::shared_ptr<ScriptedCompanion> companion,
                                                  std::optional<common::Uuid> revision) {
    auto source = std::make_shared<ArtworkSource>();
    source->companion = std::make_shared<PinnedCompanionLibraryAccess>(std::move(companion), revision);
    return source;
}

// Any state but loading ends the wait, so true means only that the request is over, not that it
// succeeded. Callers check showing() afterwards to tell an image from a placeholder. False means
// the limit of 10,000 passed first.
bool settled(SoftwareLibraryArtworkView& tile) {
    return spinUntil([&] { return tile.showing() != Showing::loading; }, 10'000);
}

} // namespace

TEST(CategoryStyle, SymbolsAndTintsByExactName) {
    struct Case {
        const char* category;
        const char* symbol;
        Tint tint;
    };
    // The last rows fix the fallback: "games" in lower case and the empty name get the same symbol
    // and tint as "Other", because the lookup matches exact names only.
    const Case cases[] = {
        {"Games", "gamecontroller", Tint::indigo},
        {"Applications", "macwindow", Tint::blue},
        {"Blank Media", "document", Tint::secondary},
        {"Hardware", "airport.extreme", Tint::secondary},
        {"Operating Systems", "desktopcomputer.and.arrow.down", Tint::blue},
        {"Music", "music.note", Tint::purple},
        {"Educational", "graduationcap", Tint::teal},
        {"Programming", "curlybraces", Tint::orange},
        {"Utilities", "wrench.and.screwdriver", Tint::orange},
        {"Pictures", "photo.on.rectangle", Tint::secondary},
        {"Books", "book", Tint::secondary},
        {"Magazines", "book", Tint::secondary},
        {"Demos", "play.rectangle", Tint::secondary},
        {"Other", "books.vertical", Tint::secondary},
        {"games", "books.vertical", Tint::secondary},
        {"", "books.vertical", Tint::secondary},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SoftwareLibraryCategoryStyle::symbol(QString::fromLatin1(c.category)),
                  QString::fromLatin1(c.symbol))
            << c.category;
        EXPECT_EQ(SoftwareLibraryCategoryStyle::tint(QString::fromLatin1(c.category)), c.tint) << c.category;
        // A symbol name can be the expected one and still have nothing to draw, so each name is
        // also looked up in the symbol set.
        EXPECT_TRUE(TessarineSymbols::hasPicture(QString::fromLatin1(c.symbol))) << c.symbol;
    }
}

TEST(ArtworkTilePresenter, CaptionAndAccessibility) {
    EXPECT_EQ(artworkTile::caption("Other"), "Software");
    EXPECT_EQ(artworkTile::caption("Games"), "Games");
    const library::SoftwareLibraryAsset cover = asset("pin");
    EXPECT_EQ(artworkTile::accessibleLabel(Showing::image, &cover, "Games"), "Artwork: Cover of pin");
    // An image without an asset must still give a label; the name after the colon is then empty.
    EXPECT_EQ(artworkTile::accessibleLabel(Showing::image, nullptr, "Games"), "Artwork: ");
    EXPECT_EQ(artworkTile::accessibleLabel(Showing::loading, &cover, "Other"), "Other category cover");
    EXPECT_EQ(artworkTile::accessibleLabel(Showing::placeholder, nullptr, "Games"), "Games category cover");
    EXPECT_EQ(artworkTile::accessibleValue(Showing::image), "Loaded");
    EXPECT_EQ(artworkTile::accessibleValue(Showing::loading), "Loading artwork");
    EXPECT_EQ(artworkTile::accessibleValue(Showing::placeholder), "Category illustration");
}

TEST(ArtworkTilePresenter, RequestKeyIsTheCacheKeyAndTheRevisionToken) {
    const library::SoftwareLibraryAsset cover = asset("pin");
    const QString cacheKey = QString::fromStdString(library::artwork_rules::cacheKey(cover));
    auto companion = std::make_shared<ScriptedCompanion>();
    const PinnedCompanionLibraryAccess first(companion, token(1));
    const PinnedCompanionLibraryAccess second(companion, token(2));
    const PinnedCompanionLibraryAccess none(companion, std::nullopt);
    // Without an asset there is no key at all, which differs from a key with an empty revision
    // part.
    EXPECT_EQ(artworkTile::requestKey(nullptr, &first), std::nullopt);
    EXPECT_EQ(artworkTile::requestKey(&cover, &first),
              cacheKey + ":" + QString::fromStdString(token(1).toString()));
    EXPECT_NE(artworkTile::requestKey(&cover, &first), artworkTile::requestKey(&cover, &second));
    EXPECT_EQ(artworkTile::requestKey(&cover, &none), cacheKey + ":");
    // An access that is not pinned, and no access at all, give the same key as a pinned access
    // without a revision. The colon stays, so the key keeps its form.
    EXPECT_EQ(artworkTile::requestKey(&cover, companion.get()), cacheKey + ":");
    EXPECT_EQ(artworkTile::requestKey(&cover, nullptr), cacheKey + ":");
    // A changed digest in the catalog is another picture.
    const library::SoftwareLibraryAsset changed = asset("pin", 'c');
    EXPECT_NE(artworkTile::requestKey(&changed, &first), artworkTile::requestKey(&cover, &first));

    const CompanionLibraryRequest request = artworkTile::thumbnailRequest(cover);
    EXPECT_EQ(request.operation, CompanionLibraryRequest::Operation::thumbnail);
    EXPECT_EQ(request.assetID, "pin");
    // The request itself carries no revision. The pinned access adds it on the way, which is why
    // the companion sees token(1) in the thumbnail test below.
    EXPECT_FALSE(request.releaseID || request.titleID || request.expectedRevisionToken || request.enabled);
    // Two requests for the same asset still need different ids.
    EXPECT_NE(artworkTile::thumbnailRequest(cover).requestID, request.requestID);
}

TEST(ArtworkTile, AnswersThatAreNotAcceptableImagesKeepThePlaceholder) {
    struct Case {
        const char* what;
        std::function<CompanionLibraryResponse()> answer;
    };
    // Each answer fails at a different point: bytes that do not decode, a picture that decodes but
    // is too large, an error beside a good picture, an empty answer, and an exception. All of them
    // must end in the placeholder and not leave the tile loading.
    const Case cases[] = {
        {"not an image",
         [] {
             CompanionLibraryResponse r;
             r.assetData = QByteArray("this is not a picture");
             return r;
         }},
        {"too wide",
         [] {
             CompanionLibraryResponse r;
             r.assetData = png({700, 500}, Qt::red);
             return r;
         }},
        {"an error text",
         [] {
             CompanionLibraryResponse r;
             r.errorMessage = "No such thumbnail.";
             // This picture would be acceptable by itself, so the case shows that an error message
             // outweighs any data that comes with it.
             r.assetData = png({10, 10}, Qt::red);
             return r;
         }},
        {"no data", [] { return CompanionLibraryResponse(); }},
        {"a failure", []() -> CompanionLibraryResponse { throw CompanionLibraryFailure("The link broke."); }},
    };
    for (const Case& c : cases) {
        auto companion = std::make_shared<ScriptedCompanion>();
        companion->answer = [&](const CompanionLibraryRequest&) { return c.answer(); };
        SoftwareLibraryArtworkView tile;
        tile.resize(160, 180);
        tile.setArtwork(pinnedSource(companion, token(1)), asset("pin"), "Games");
        ASSERT_TRUE(settled(tile)) << c.what;
        EXPECT_EQ(tile.showing(), Showing::placeholder) << c.what;
        EXPECT_EQ(tile.accessibleName(), "Games category cover") << c.what;
        EXPECT_EQ(tile.accessibleDescription(), "Category illustration") << c.what;
        // A failed answer is final for its key: the tile does not ask a second time by itself.
        EXPECT_EQ(companion->requests.size(), 1u) << c.what;
    }
}

TEST(ArtworkTile, AThumbnailIsShownAndANewRevisionAsksAgain) {
    auto companion = std::make_shared<ScriptedCompanion>();
    companion->answer = [](const CompanionLibraryRequest&) {
        CompanionLibraryResponse r;
        r.assetData = png({120, 160}, QColor(20, 120, 220));
        return r;
    };
    SoftwareLibraryArtworkView tile;
    tile.resize(160, 180);
    EXPECT_EQ(tile.showing(), Showing::placeholder);
    // Holding must be on before setArtwork, or the answer could arrive before the loading state is
    // checked and captured.
    companion->holding = true;
    tile.setArtwork(pinnedSource(companion, token(1)), asset("pin"), "Games");
    EXPECT_EQ(tile.showing(), Showing::loading);
    EXPECT_EQ(tile.accessibleDescription(), "Loading artwork");
    viewTest::present(&tile, {160, 180});
    viewTest::screenshot(&tile, "library-tile-loading");
    companion->release();
    ASSERT_TRUE(settled(tile));
    EXPECT_EQ(tile.showing(), Showing::image);
    EXPECT_EQ(tile.accessibleName(), "Artwork: Cover of pin");
    EXPECT_EQ(tile.accessibleDescription(), "Loaded");
    ASSERT_EQ(companion->requests.size(), 1u);
    EXPECT_EQ(companion->requests[0].operation, CompanionLibraryRequest::Operation::thumbnail);
    EXPECT_EQ(companion->requests[0].assetID, "pin");
    EXPECT_EQ(companion->requests[0].expectedRevisionToken, token(1));

    // The same key again (a re-render) keeps the picture and asks nothing.
    tile.setArtwork(pinnedSource(companion, token(1)), asset("pin"), "Games");
    EXPECT_EQ(tile.showing(), Showing::image);
    EXPECT_EQ(companion->requests.size(), 1u);

    // A new revision: the picture goes at once and is asked for again.
    tile.setArtwork(pinnedSource(companion, token(2)), asset("pin"), "Games");
    EXPECT_EQ(tile.showing(), Showing::loading);
    // The old picture belongs to the old revision, so it must be gone as soon as setArtwork
    // returns, before the new answer is released.
    EXPECT_TRUE(tile.image().isNull());
    // Holding was never switched off, so the second request waits as well and needs its own
    // release.
    companion->release();
    ASSERT_TRUE(settled(tile));
    ASSERT_EQ(companion->requests.size(), 2u);
    EXPECT_EQ(companion->requests[1].expectedRevisionToken, token(2));
    EXPECT_EQ(tile.showing(), Showing::image);

    // No asset: the placeholder alone, without a spinner or a request.
    tile.setArtwork(pinnedSource(companion, token(2)), std::nullopt, "Other");
    EXPECT_EQ(tile.showing(), Showing::placeholder);
    EXPECT_EQ(tile.accessibleName(), "Other category cover");
    EXPECT_EQ(companion->requests.size(), 2u);
    viewTest::present(&tile, {160, 180});
    viewTest::screenshot(&tile, "library-tile-other");
}

TEST(ArtworkTile, AStaleAnswerNeverReplacesANewerOne) {
    auto companion = std::make_shared<ScriptedCompanion>();
    companion->holding = true;
    companion->answer = [](const CompanionLibraryRequest& request) {
        CompanionLibraryResponse r;
        // The colour tells which request an answer belongs to: red for the older asset, green for
        // the newer.
        r.assetData = png({40, 40}, request.assetID == "old" ? Qt::red : Qt::green);
        return r;
    };
    SoftwareLibraryArtworkView tile;
    tile.resize(160, 180);
    std::vector<QColor> shown;
    // Every picture the tile announces is collected, so a red one that appeared briefly and was
    // then replaced would still be found in the list.
    QObject::connect(&tile, &SoftwareLibraryArtworkView::showingChanged, [&] {
        if (!tile.image().isNull()) {
            shown.push_back(tile.image().pixelColor(1, 1));
        }
    });
    tile.setArtwork(pinnedSource(companion, token(1)), asset("old"), "Games");
    tile.setArtwork(pinnedSource(companion, token(1)), asset("new"), "Games");
    // Both requests must be waiting here. If the first had been answered or dropped already, no
    // stale answer would arrive and the test would prove nothing.
    ASSERT_EQ(companion->heldCount(), 2u);
    companion->release(); // the older answer comes first, then the newer
    ASSERT_TRUE(settled(tile));
    ASSERT_TRUE(spinUntil([&] { return !shown.empty(); }, 10'000));
    // The wait above ends with the first picture. Settling before the comparison gives further
    // changes a chance to arrive, and the list must still hold green alone.
    viewTest::settle();
    EXPECT_EQ(shown, std::vector<QColor>{QColor(Qt::green)});
    EXPECT_EQ(tile.image().pixelColor(1, 1), QColor(Qt::green));
}

// The tile keeps the picture of its panel with the cover or the category's symbol: after each change
// it must look exactly as a new tile drawn for the first time with the same artwork.
TEST(ArtworkTile, ATileDrawnFromItsKeptPictureLooksAsOneDrawnAfresh) {
    auto companion = std::make_shared<ScriptedCompanion>();
    companion->answer = [](const CompanionLibraryRequest& request) {
        CompanionLibraryResponse r;
        // Both covers measure 120 x 160, so a kept picture that was matched by size alone would
        // still show red in the second step and differ from the fresh tile.
        r.assetData = png({120, 160}, request.assetID == "red" ? QColor(Qt::red) : QColor(Qt::blue));
        return r;
    };
    struct Step {
        const char* what;
        std::optional<library::SoftwareLibraryAsset> artwork;
        QString softwareType;
        bool dark;
    };
    const Step steps[] = {
        {"a cover", asset("red"), "Games", false},
        // Never drawn on screen in between: the next picture is drawn for the first time.
        {"another cover of the same size", asset("blue"), "Games", false},
        {"after the switch to dark", asset("blue"), "Games", true},
        {"the category's symbol", std::nullopt, "Games", true},
        {"another category's symbol", std::nullopt, "Music", true},
        {"back to light", std::nullopt, "Music", false},
    };
    // The long-lived tile and the fresh one go through the same steps here, so a difference
    // between their pictures can come only from what the first tile kept.
    const auto drawn = [&](SoftwareLibraryArtworkView& tile, const Step& step) {
        tile.setArtwork(pinnedSource(companion, token(1)), step.artwork, step.softwareType);
        EXPECT_TRUE(settled(tile)) << step.what;
        return viewTest::picture(&tile);
    };
    SoftwareLibraryArtworkView tile;
    tile.resize(160, 180);
    for (const Step& step : steps) {
        // The palette is set before either tile is drawn, so both are compared under the same
        // colours. The long-lived tile also has to notice the change in the steps where only the
        // palette differs.
        QApplication::setPalette(step.dark ? darkPalette() : lightPalette());
        const QImage kept = drawn(tile, step);
        SoftwareLibraryArtworkView fresh;
        fresh.resize(160, 180);
        EXPECT_EQ(kept, drawn(fresh, step)) << step.what;
    }
    // The palette belongs to the whole application, and the loop leaves it as the last step set
    // it; it is set to light here for whatever runs next.
    QApplication::setPalette(lightPalette());
}
