/*
 * These tests drive CompanionLibraryRevisionAccess, a guard that sits between callers and an
 * upstream library and compares catalog revisions. A request goes from GuardFixture through send()
 * and the guard to ScriptedUpstream, where it waits until the test answers it by index. The answer
 * then returns through the guard, which may accept, change or refuse it, and ends up in an
 * Outcome. Since the calls are coroutines resumed by Qt's event loop, settle() must run before an
 * outcome is read.
 */
#include "CompanionLinkFixture.h"

#include "Companion/CompanionLibraryRevisionAccess.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <deque>
#include <qcoro/qcorofuture.h>

using Operation = CompanionLibraryRequest::Operation;
using namespace companion_test;

namespace {

// The guard uses this text both for requests it holds back and for answers it rejects. Tests
// compare the number of sent requests to tell the two apart.
const std::string refresh =
    "The Software Library changed. Select the title again from the refreshed catalog.";

// An upstream whose answers the test hands out one by one, in any order.
class ScriptedUpstream : public CompanionLibraryAccess {
  public:
    std::vector<CompanionLibraryRequest> sent;
    // Entries stay after they are answered, so an index is the position of the call since the
    // fixture was made, starting at 0.
    std::deque<std::shared_ptr<QPromise<CompanionLibraryResponse>>> pending;

    QCoro::Task<CompanionLibraryResponse> libraryRequest(CompanionLibraryRequest request) override {
        // Recorded before the first suspension, so a request that the guard lets through is
        // visible as soon as the call returns to the test.
        sent.push_back(request);
        auto promise = std::make_shared<QPromise<CompanionLibraryResponse>>();
        promise->start();
        pending.push_back(promise);
        QFuture<CompanionLibraryResponse> future = promise->future();
        // Suspends here until answer() finishes the promise and the event loop delivers that.
        CompanionLibraryResponse response = co_await future;
        co_return response;
    }

    void answer(std::size_t index, const CompanionLibraryResponse& response) {
        // The result has to be in place before finish(), because finishing is what wakes the
        // waiting coroutine to fetch it.
        pending[index]->addResult(response);
        pending[index]->finish();
    }
};

struct Outcome {
    std::string text = "pending";
    std::optional<CompanionLibraryResponse> response;
};

// Turns an answer or exception into an Outcome. The request is copied into the coroutine, but
// guard and outcome are references and must outlive it.
QCoro::Task<void> send(CompanionLibraryRevisionAccess& guard, CompanionLibraryRequest request,
                       Outcome& outcome) {
    try {
        auto call = guard.libraryRequest(request);
        CompanionLibraryResponse response = co_await call;
        outcome.response = response;
        outcome.text = "answered";
    } catch (const std::exception& error) {
        outcome.text = error.what();
    }
}

// Runs the event loop in short turns until the outcome is known. At the deadline it just returns,
// and the text "pending" then fails the caller's comparison.
void settle(const Outcome& outcome) {
    auto deadline = later(30);
    while (outcome.text == "pending" && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

CompanionLibraryResponse answer(std::optional<CompanionCatalogRevision> revision, bool withSnapshot = false) {
    CompanionLibraryResponse response;
    response.catalogRevision = revision;
    if (withSnapshot)
        response.snapshot = CompanionLibrarySnapshot{};
    return response;
}

struct GuardFixture {
    std::shared_ptr<ScriptedUpstream> upstream = std::make_shared<ScriptedUpstream>();
    CompanionLibraryRevisionAccess guard{upstream};
    // Held by pointer because running coroutines keep references to the outcomes, which must not
    // move when the vector grows.
    std::vector<std::unique_ptr<Outcome>> outcomes;
    // Declared last and so destroyed first, before the outcomes and the guard that the coroutines
    // refer to.
    std::vector<QCoro::Task<void>> tasks;

    GuardFixture() { application(); }

    // Leaves the call unanswered, so a test can have several under way and choose the order of
    // their answers.
    Outcome& start(CompanionLibraryRequest request) {
        outcomes.push_back(std::make_unique<Outcome>());
        tasks.push_back(send(guard, request, *outcomes.back()));
        return *outcomes.back();
    }
    Outcome& run(CompanionLibraryRequest request, const CompanionLibraryResponse& response) {
        std::size_t index = upstream->pending.size();
        Outcome& outcome = start(request);
        // The guard may refuse a request without passing it on. Then no new entry exists, and the
        // response is left unused.
        if (upstream->pending.size() > index)
            upstream->answer(index, response);
        settle(outcome);
        return outcome;
    }
};

} // namespace

TEST(CompanionLibraryRevisionAccessTest, FreshGuardSendsWithoutTokenAndAcceptsUnstampedAnswers) {
    GuardFixture f;
    EXPECT_FALSE(f.guard.supportsRevisions());
    EXPECT_FALSE(f.guard.needsRefresh());
    CompanionLibraryRequest favorite(Operation::setFavorite);
    EXPECT_EQ(f.run(favorite, answer(std::nullopt)).text, "answered");
    EXPECT_FALSE(f.upstream->sent.back().expectedRevisionToken);
    // The plain constructor leaves this version unset, so the guard has added it on the way.
    EXPECT_EQ(f.upstream->sent.back().libraryRevisionVersion, 1);
}

TEST(CompanionLibraryRevisionAccessTest, ActionsChosenInAnOutdatedDisplayAreRefusedBeforeSending) {
    GuardFixture f;
    CompanionCatalogRevision r1{common::Uuid::random(), 1}, r2{common::Uuid::random(), 2};
    Outcome& first = f.run(CompanionLibraryRequest(Operation::snapshot), answer(r1, true));
    EXPECT_EQ(f.guard.latest(), r1);
    EXPECT_EQ(f.guard.epoch(), 1);
    // Receiving a snapshot does not display it; that is a separate call. It throws for an answer
    // stamped r2 while r1 is the latest.
    EXPECT_THROW(f.guard.display(answer(r2)), CompanionCatalogFailure);
    f.guard.display(*first.response);
    EXPECT_EQ(f.guard.displayed(), r1);

    CompanionLibraryRequest install(Operation::install);
    EXPECT_EQ(f.run(install, answer(r1)).text, "answered");
    // The caller named no token, so the guard supplied the one of the displayed revision.
    EXPECT_EQ(f.upstream->sent.back().expectedRevisionToken, r1.token);

    // A caller pinned to another token is refused before sending.
    std::size_t sentBefore = f.upstream->sent.size();
    EXPECT_EQ(f.run(install.expecting(common::Uuid::random()), answer(r1)).text, refresh);
    EXPECT_EQ(f.upstream->sent.size(), sentBefore);

    // Any answer can report a newer revision, even one without a snapshot. The latest is now r2
    // while the display still shows r1, so the next install is held back.
    EXPECT_EQ(f.run(CompanionLibraryRequest(Operation::status), answer(r2)).text, "answered");
    EXPECT_TRUE(f.guard.needsRefresh());
    sentBefore = f.upstream->sent.size();
    EXPECT_EQ(f.run(install, answer(r2)).text, refresh);
    EXPECT_EQ(f.upstream->sent.size(), sentBefore);
    EXPECT_EQ(f.run(CompanionLibraryRequest(Operation::snapshot), answer(r2, true)).text, "answered");
    // A snapshot request goes out even now and without a token, since it is the way back to a
    // current display.
    EXPECT_FALSE(f.upstream->sent.back().expectedRevisionToken);

    // A status answer without a revision after one was known makes the latest absent.
    std::int64_t epoch = f.guard.epoch();
    EXPECT_EQ(f.run(CompanionLibraryRequest(Operation::status), answer(std::nullopt)).text, "answered");
    EXPECT_FALSE(f.guard.latest());
    EXPECT_EQ(f.guard.epoch(), epoch + 1);
    EXPECT_TRUE(f.guard.needsRefresh());
}

TEST(CompanionLibraryRevisionAccessTest, OvertakenAnswersAndRelayedCatalogFailures) {
    CompanionCatalogRevision r{common::Uuid::random(), 7};
    for (bool secondAnsweredFirst : {true, false}) {
        GuardFixture f;
        f.run(CompanionLibraryRequest(Operation::snapshot), answer(r, true));
        Outcome& one = f.start(CompanionLibraryRequest(Operation::snapshot));
        Outcome& two = f.start(CompanionLibraryRequest(Operation::snapshot));
        // Index 0 was the opening snapshot, so one is call 1 and two is call 2. With two answered
        // first, the late answer to one is refused although both carry the same revision: the
        // order of sending decides, not the revision.
        std::size_t first = secondAnsweredFirst ? 2 : 1, second = secondAnsweredFirst ? 1 : 2;
        f.upstream->answer(first, answer(r, true));
        settle(secondAnsweredFirst ? two : one);
        f.upstream->answer(second, answer(r, true));
        settle(secondAnsweredFirst ? one : two);
        EXPECT_EQ(two.text, "answered");
        EXPECT_EQ(one.text, secondAnsweredFirst ? refresh : "answered");
    }
    {
        GuardFixture f;
        Outcome& shown = f.run(CompanionLibraryRequest(Operation::snapshot), answer(r, true));
        f.guard.display(*shown.response);
        // This is call 1. The snapshot request after it is call 2 and is answered first.
        Outcome& favorite = f.start(CompanionLibraryRequest(Operation::setFavorite));
        f.run(CompanionLibraryRequest(Operation::snapshot), answer(r, true));
        f.upstream->answer(1, answer(r, true));
        settle(favorite);
        ASSERT_EQ(favorite.text, "answered");
        // The action itself succeeded, so its answer is kept. Only its snapshot is dropped,
        // because a later request has already delivered one.
        EXPECT_FALSE(favorite.response->snapshot);
    }
    {
        GuardFixture f;
        f.run(CompanionLibraryRequest(Operation::snapshot), answer(r, true));
        // The answer carries revision 8 along with a failure. The caller gets the failure as an
        // exception, and the latest must stay at revision 7.
        CompanionLibraryResponse busy = answer(CompanionCatalogRevision{common::Uuid::random(), 8});
        busy.catalogFailure = CompanionCatalogFailure::Kind::activationBusy;
        EXPECT_EQ(f.run(CompanionLibraryRequest(Operation::snapshot), busy).text,
                  "Yarrow Rozo is applying a library update. Try again in a moment.");
        EXPECT_EQ(f.guard.latest(), r);
    }
}

TEST(CompanionLibraryRevisionAccessTest, ExportedDiskOfTheExpectedRevisionSurvivesACatalogChange) {
    GuardFixture f;
    CompanionCatalogRevision r1{common::Uuid::random(), 1}, r2{common::Uuid::random(), 2};
    Outcome& shown = f.run(CompanionLibraryRequest(Operation::snapshot), answer(r1, true));
    f.guard.display(*shown.response);
    // Sent as call 1 while r1 is displayed. The status answer then moves the latest to r2 before
    // the file arrives.
    Outcome& exported = f.start(CompanionLibraryRequest(Operation::exportDisk));
    f.run(CompanionLibraryRequest(Operation::status), answer(r2));
    // Stamped with the revision the export was asked for, so the finished file is still delivered
    // after the change.
    CompanionLibraryResponse file = answer(r1);
    file.exportedDiskURL = QUrl::fromLocalFile("/tmp/disk.dsk");
    f.upstream->answer(1, file);
    settle(exported);
    EXPECT_EQ(exported.text, "answered");

    // A pinned access with no token clears the caller's; the guard then uses the displayed one.
    GuardFixture g;
    Outcome& gShown = g.run(CompanionLibraryRequest(Operation::snapshot), answer(r1, true));
    g.guard.display(*gShown.response);
    // This aliasing pointer points to the guard but shares ownership of the upstream. The guard is
    // a member of g, so no shared pointer may delete it.
    auto guardAccess = std::shared_ptr<CompanionLibraryAccess>(g.upstream, &g.guard);
    PinnedCompanionLibraryAccess pinned(guardAccess, std::nullopt);
    Outcome thumbnail;
    // The coroutine reaches its captures through this lambda object, so the lambda needs a name
    // and has to live until the task ends.
    auto pinnedCall = [&]() -> QCoro::Task<void> {
        try {
            auto call =
                pinned.libraryRequest(CompanionLibraryRequest(Operation::thumbnail).expecting(r2.token));
            co_await call;
            thumbnail.text = "answered";
        } catch (const std::exception& error) {
            thumbnail.text = error.what();
        }
    };
    // Runs at once up to the upstream's wait, so call 1 exists when the next line answers it.
    auto task = pinnedCall();
    g.upstream->answer(1, answer(r1));
    settle(thumbnail);
    EXPECT_EQ(thumbnail.text, "answered");
    EXPECT_EQ(g.upstream->sent.back().expectedRevisionToken, r1.token);
}
