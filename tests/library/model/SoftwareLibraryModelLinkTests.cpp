#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "CompanionLinkFixture.h"
#include "ModelFixture.h"

using namespace model_fixture;
using library::SoftwareLibraryModel;

namespace {
// A response encodes to bytes, but the scenario is a JSON tree, so the bytes are parsed back into
// an object that can be nested in it.
QJsonObject objectOf(const CompanionLibraryResponse& response) {
    return QJsonDocument::fromJson(response.encode()).object();
}

// Each matching log line adds one, since the boolean converts to 0 or 1. Both the method and the
// operation must match, so other traffic on the link is not counted.
std::size_t received(const companion_test::LinkFixture& link, const QString& operation) {
    std::size_t count = 0;
    for (const QJsonObject& line : link.events("received")) {
        const QJsonObject payload = line.value("payload").toObject();
        count += line.value("method").toString() == "library" &&
                 payload.value("operation").toString() == operation;
    }
    return count;
}
} // namespace

TEST(SoftwareLibraryModelOverTheLink, LoadsAndPollsTheCompanionDouble) {
    companion_test::LinkFixture link(companion_test::doubleExecutable());
    QJsonObject library;
    library["snapshot"] = objectOf(snapshotAnswer(revision(1), {"archive.cafe"}));
    library["status"] = objectOf(statusAnswer(revision(1)));
    QJsonObject scenario;
    scenario["library"] = library;
    link.startDouble(scenario, "service");
    // The double must be listening before the model makes its first request.
    ASSERT_TRUE(link.waitForEvent("listening"));

    ManualClock clock;
    SteppedScheduler scheduler(clock);
    auto transport =
        std::make_shared<CompanionLibraryTransportAccess>(CompanionTransport::Client(link.configuration()));
    SoftwareLibraryModel model(
        transport, nullptr, [](QUrl) -> QCoro::Task<> { co_return; }, scheduler);
    common::CancellationSource stop;
    auto running = model.monitorCompanionCatalog(stop.token());
    ASSERT_TRUE(spinUntil([&] { return model.catalog().has_value() && !model.loading(); }));
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.companionCatalogRevision(), revision(1));
    EXPECT_EQ(model.state().favoriteTitleIDs(), std::set<std::string>({"archive.cafe"}));

    // Five seconds later the poll asks for the revision; it is unchanged, so no snapshot follows.
    spinUntil([&] { return scheduler.pendingTimers() > 0; });
    scheduler.runPosted();
    scheduler.advance(SoftwareLibraryModel::pollInterval);
    // Real socket traffic is awaited here, so stepping the clock is not enough. The status request
    // must have arrived and the refresh must be over before the snapshots are counted, or a late
    // one could be missed.
    ASSERT_TRUE(spinUntil([&] { return received(link, "status") == 1 && !model.companionRefreshing(); }));
    EXPECT_EQ(received(link, "snapshot"), 1u);
    EXPECT_FALSE(model.companionCatalogNotice());
    // Cancelling comes before the locals are torn down, and the posted work and Qt events are then
    // run so that the monitor can see it.
    stop.cancel();
    scheduler.runPosted();
    QCoreApplication::processEvents();
}
