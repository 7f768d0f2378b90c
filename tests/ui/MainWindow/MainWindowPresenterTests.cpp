/*
 * Checks the wording and the decisions of two presenters: the status strip, which turns session
 * statistics into counters and a disk error banner, and the connection panel, which turns a link
 * state into a label, a hint or a question. A disk error passes through several steps: failedDrive
 * classifies the drive, standingDiskError holds on to that cause, diskErrorText words it and
 * diskErrorShown applies a dismissal. The tests call these steps separately with plain values, so
 * they share no state and need no window.
 */
#include <gtest/gtest.h>

#include "ui/MainWindow/ConnectionPanelPresenter.h"
#include "ui/MainWindow/StatusStripPresenter.h"

namespace {

// Sets just the three error fields and leaves the rest at their defaults. The drive and number can
// be filled in while stands is false, which is how an error that is over is described.
TessarineStatistics failed(std::uint8_t error, std::uint8_t drive, bool stands) {
    TessarineStatistics statistics;
    statistics.lastError = error;
    statistics.lastErrorDrive = drive;
    statistics.lastErrorStands = stands;
    return statistics;
}

} // namespace

TEST(StatusStripPresenter, CountsDisksAndSectorsAndShowsTheDiskErrorOnlyWhenSet) {
    EXPECT_EQ(StatusStripPresenter::diskCountText(0), "0 of 4 disks inserted");
    EXPECT_EQ(StatusStripPresenter::diskCountText(2), "2 of 4 disks inserted");
    EXPECT_EQ(StatusStripPresenter::countersText(0, 0), "Read 0 · Written 0");
    // 12345678901 does not fit in 32 bits, so this row fails if a counter is narrowed on its way
    // to the text; it also shows that digits are not grouped.
    EXPECT_EQ(StatusStripPresenter::countersText(7, 12345678901LL), "Read 7 · Written 12345678901");
}

TEST(StatusStripPresenter, DiskErrorSaysWhichDriveAndWhatTheNumberMeansWhileItStands) {
    using FD = StatusStripPresenter::FailedDrive;
    const struct {
        TessarineStatistics statistics;
        // The same number 240 has three wordings, and this value picks between them: no disk, a
        // disk open in the editor, or a mounted disk. For 244 and 241 the rows give a text that
        // names the fault itself.
        FD drive;
        const char* text; // empty: no banner
    } cases[] = {
        {TessarineStatistics{}, FD::empty, ""},
        {failed(240, 2, false), FD::empty, ""},
        {failed(240, 2, true), FD::empty, "Last disk error: 240 on TS2: no disk inserted"},
        {failed(240, 1, true), FD::beingEdited,
         "Last disk error: 240 on TS1: the disk is open in the disk editor"},
        {failed(240, 0, true), FD::mounted,
         "Last disk error: 240 on TS0: the sector is outside the disk, or the disk changed during the "
         "request"},
        {failed(244, 3, true), FD::mounted,
         "Last disk error: 244 on TS3: a sector arrived damaged (checksum mismatch); check the cable and the "
         "baud "
         "rate"},
        {failed(241, 0, true), FD::mounted,
         "Last disk error: 241 on TS0: the disk image could not be read or written"},
    };
    for (const auto& c : cases) {
        // No banner is an empty optional; it is turned into an empty string so that it can be
        // compared with the table's empty text.
        EXPECT_EQ(StatusStripPresenter::diskErrorText(c.statistics, c.drive).value_or(QString()),
                  QString::fromUtf8(c.text));
    }
    using Dismissed = StatusStripPresenter::DismissedDiskError;
    // A dismissal covers one pair of error number and drive. After 240 on drive 2 is dismissed,
    // 240 on drive 3 or 244 on drive 2 is shown again, and an error that no longer stands stays
    // hidden without any dismissal.
    EXPECT_TRUE(StatusStripPresenter::diskErrorShown(failed(240, 2, true), std::nullopt));
    EXPECT_FALSE(StatusStripPresenter::diskErrorShown(failed(240, 2, true), Dismissed{240, 2}));
    EXPECT_TRUE(StatusStripPresenter::diskErrorShown(failed(240, 3, true), Dismissed{240, 2}));
    EXPECT_TRUE(StatusStripPresenter::diskErrorShown(failed(244, 2, true), Dismissed{240, 2}));
    EXPECT_FALSE(StatusStripPresenter::diskErrorShown(failed(240, 2, false), std::nullopt));
}

// The failed drive's words follow the first record of its number among the session's drives.
TEST(StatusStripPresenter, FailedDriveIsTheFirstRecordOfItsNumber) {
    using FD = StatusStripPresenter::FailedDrive;
    // Drive 0 occurs twice, first as a mounted disk and later as one being edited. The expected
    // answer is mounted, so a search that let the later record win would fail here.
    const std::vector<SessionDrive> drives{
        {0, "/disks/a.dsk", false, {}}, {1, "/disks/b.dsk", true, {}}, {0, "/disks/c.dsk", true, {}}};
    const struct {
        int drive;
        FD expected;
    } cases[] = {{0, FD::mounted}, {1, FD::beingEdited}, {2, FD::empty}, {3, FD::empty}};
    for (const auto& c : cases) {
        EXPECT_EQ(StatusStripPresenter::failedDrive(c.drive, drives), c.expected) << "drive " << c.drive;
    }
    // With no drives at all the answer is the same as for a number that is not in the list.
    EXPECT_EQ(StatusStripPresenter::failedDrive(0, {}), FD::empty);
}

// An error's cause is taken when it starts standing and kept while the same error stands.
TEST(StatusStripPresenter, AStandingErrorKeepsTheCauseItHadWhenItHappened) {
    using FD = StatusStripPresenter::FailedDrive;
    using Standing = StatusStripPresenter::StandingDiskError;
    // The cause recorded when TS2 failed: there was no disk in it. The rows below pass a different
    // present state to see whether this record survives.
    const Standing emptyTS2{240, 2, FD::empty};
    const struct {
        std::optional<Standing> kept;
        TessarineStatistics statistics;
        FD now;
        std::optional<FD> held; // none: no error stands
    } cases[] = {
        {std::nullopt, failed(240, 2, true), FD::empty, FD::empty},
        {emptyTS2, failed(240, 2, true), FD::mounted, FD::empty},   // a disk inserted since
        {emptyTS2, failed(240, 3, true), FD::mounted, FD::mounted}, // another drive failed
        {emptyTS2, failed(244, 2, true), FD::mounted, FD::mounted}, // another error
        {emptyTS2, failed(240, 2, false), FD::mounted, std::nullopt},
    };
    for (const auto& c : cases) {
        // The kept cause survives only if both number and drive match and the error still stands.
        // With 240 on drive 2 kept as empty, a disk mounted since then still gives empty; a change
        // to drive 3 or to 244 takes the present state instead.
        const auto standing = StatusStripPresenter::standingDiskError(c.kept, c.statistics, c.now);
        // This must stop the test on a mismatch, because c.held is dereferenced below whenever
        // standing has a value.
        ASSERT_EQ(standing.has_value(), c.held.has_value());
        if (standing) {
            EXPECT_EQ(standing->held, *c.held);
        }
    }
}

TEST(ConnectionPanelPresenter, StatusLabelTakesTheFirstRuleThatApplies) {
    // Builds a serial state whose request flag is set when the link is open or waiting. The
    // transport is left at its default, which the rows below treat as serial.
    auto serial = [](bool connected, bool waiting) {
        SessionLinkState state;
        state.serial = {"/dev/ttyUSB0", 57600, connected, waiting, connected || waiting};
        return state;
    };
    SessionLinkState network;
    network.transport = LinkTransport::network;
    SessionLinkState networkUp = network;
    networkUp.network.connected = true;
    SessionLinkState refused = network;
    refused.network.lastError = "Connection refused";
    SessionLinkState retrying = refused;
    // The old error is still recorded, but a connection is wanted again, so the label goes back to
    // Network Idle instead of reporting the failure.
    retrying.network.connectionRequested = true;
    SessionLinkState serialFailed = serial(false, false);
    serialFailed.serial.lastError = "Permission denied";
    const struct {
        SessionLinkState state;
        const char* selection;
        const char* label;
    } cases[] = {
        {network, "/dev/ttyACM0", "Network Idle"},
        {refused, "NONE", "Network failed: Connection refused"},
        {retrying, "NONE", "Network Idle"},
        {serialFailed, "/dev/ttyACM0", "Serial failed: Permission denied"},
        {networkUp, "NONE", "Network Connected"},
        {serial(true, false), "NONE", "Serial on ttyUSB0"},
        {serial(false, true), "/dev/ttyACM0", "Serial waiting for ttyUSB0"},
        {serial(false, false), "/dev/ttyACM0", "Serial selected: ttyACM0"},
        {serial(false, false), "NONE", "Serial Idle"},
        {serial(false, false), "", "Serial Idle"},
    };
    for (const auto& c : cases) {
        // The transport is decided first, so a network state ignores the serial selection. On
        // serial, an open or waiting link names the driver's own port, ttyUSB0, even when the menu
        // says ttyACM0. A recorded failure wins over the selection, and the selection counts only
        // when none of these apply; an empty one reads like NONE.
        EXPECT_EQ(ConnectionPanelPresenter::statusLabel(c.state, c.selection), QString::fromUtf8(c.label));
    }
    EXPECT_EQ(ConnectionPanelPresenter::statusDetail(LinkTransport::network),
              "Connect to a Tessarine guest over TCP with the active profile settings.");
    EXPECT_EQ(ConnectionPanelPresenter::statusDetail(LinkTransport::serial),
              "Configure a physical serial link to serve the active guest.");
}

// The hint describes the addressing shown, locked or not; while locked it also says how to unlock it.
TEST(ConnectionPanelPresenter, DiskAddressingHintFollowsTheChoiceAndSaysWhenItIsLocked) {
    const QString slotsHint =
        "Tessarine slots serve one disk image of any size in each drive, TS0 to TS3, as OS-9 "
        "needs. Use HDB-DOS separate disks to map BASIC disk numbers to individual 35-track "
        "images.";
    const QString hdb = "HDB-DOS separate disks map BASIC disk numbers to individual 35-track images. OS-9 "
                        "disks need Tessarine slots.";
    // The leading space matters: this sentence is appended directly to either hint.
    const QString locked = " Disconnect to change disk addressing for this profile.";
    const struct {
        bool canChange;
        bool hdbDOS;
        QString hint;
    } cases[] = {
        {true, false, slotsHint},
        {true, true, hdb},
        {false, false, slotsHint + locked},
        {false, true, hdb + locked},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectionPanelPresenter::diskAddressingHint(c.canChange, c.hdbDOS), c.hint)
            << c.canChange << c.hdbDOS;
    }
}

// Only a switch away from a live link asks; the question's default and Escape keep the session.
TEST(ConnectionPanelPresenter, SwitchingAwayFromALiveLinkAsksFirst) {
    SessionLinkState idleSerial;
    SessionLinkState waitingSerial;
    waitingSerial.serial.connectionRequested = true;
    // Waiting for its port without being open still counts as live, so leaving serial from this
    // state must ask.
    waitingSerial.serial.isWaitingForPort = true;
    SessionLinkState liveNetwork;
    liveNetwork.transport = LinkTransport::network;
    liveNetwork.network.connected = true;
    SessionLinkState openingNetwork;
    openingNetwork.transport = LinkTransport::network;
    // Requested but not yet connected: an attempt in progress is protected by the question as
    // well.
    openingNetwork.network.connectionRequested = true;
    const struct {
        SessionLinkState state;
        LinkTransport wanted;
        const char* title; // empty: no question
    } cases[] = {
        {idleSerial, LinkTransport::network, ""},
        {waitingSerial, LinkTransport::serial, ""},
        {waitingSerial, LinkTransport::network, "Switch this session to Network?"},
        {liveNetwork, LinkTransport::serial, "Switch this session to Serial?"},
        {liveNetwork, LinkTransport::network, ""},
        {openingNetwork, LinkTransport::serial, "Switch this session to Serial?"},
    };
    for (const auto& c : cases) {
        const auto question = ConnectionPanelPresenter::transportSwitchQuestion(c.state, c.wanted);
        // A null QString compares equal to an empty one in Qt, so rows without a question match
        // the empty title.
        EXPECT_EQ(question ? question->title : QString(), QString::fromUtf8(c.title));
        if (question) {
            EXPECT_EQ(question->buttons.size(), 2);
            // Buttons are counted from 0, so 1 is the second of the two; Enter and Escape lead to
            // the same harmless choice.
            EXPECT_EQ(question->defaultButton, 1);
            EXPECT_EQ(question->escapeIndex(), 1);
        }
    }
}
