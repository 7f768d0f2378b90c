#pragma once

#include <cstdint>

// The identity of each observable field of a TessarineHost, handed to its listeners with every
// change. `delegate`, `log` and `virtualWindowText` stand for the delegate, the activity log and
// the /Z windows' texts, which change through operations rather than published fields.
enum class TessarineHostField : std::uint8_t {
    delegate,
    log,
    detailedOpcodeLogging,
    statistics,
    virtualDrives,
    hdbDOSMapping,
    driveActivities,
    midiMonitorStatus,
    printerStatus,
    virtualWindows,
    virtualWindowText,
    virtualSerialChannels,
    guestCapabilityByte,
    validateWithCRC,
    fastwriteChannel,
    openVirtualSerialChannels,
    clientRestartRequested,
    virtualSerialTCPConnections,
    virtualSerialTCPListeners,
    pendingVirtualSerialTCPConnections,
    midiBackend,
    lastMIDIErrorMessage,
    midiState,
    midiStreamMode,
    standardMIDIPlayback,
    printerBackend,
    printerOutputPath,
    printerOutputError,
    printerLastPrintedTo,
    rfmRootPath,
};
