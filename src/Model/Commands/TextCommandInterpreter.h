#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "Model/Commands/TessarineAPICommand.h"
#include "Model/Engine/TessarineBytes.h"

class TextCommandHost;

// The text command interpreter of one host: the command line of every plain virtual serial
// channel, the "tcp" commands that bridge channels to TCP peers, and the "ts" command tree. It
// reaches the host only through TextCommandHost, and keeps the configuration items and drive
// parameters that the guest sets, for the life of the host. Runs on the engine's thread.
//
// The command families are in files of their own: TextCommandInterpreter+Config.cpp, +Disk,
// +Session (client, instance, log, net), +MIDI, +Port, +Server, +TCP, +CommandLine.
class TextCommandInterpreter {
  public:
    explicit TextCommandInterpreter(std::unique_ptr<TextCommandHost> host);
    ~TextCommandInterpreter();
    TextCommandInterpreter(const TextCommandInterpreter&) = delete;
    TextCommandInterpreter& operator=(const TextCommandInterpreter&) = delete;

    // A line typed on a plain channel may hold this many characters; a longer one is refused at
    // its CR, so the guest cannot grow it without bound.
    static constexpr std::size_t virtualSerialCommandLineLimit = 4096;

    // The two answers of every tcp sub-command.
    static constexpr std::string_view virtualSerialTCPSuccess = "SUCCESS\n\r";
    static constexpr std::string_view virtualSerialTCPFailure = "FAIL\n\r";

    // The line editor of a plain channel: collects what the guest types and runs each line at
    // its CR.
    void editVirtualSerialCommandLine(std::uint8_t channel, ByteView data);
    // Interprets a line typed on a plain channel ("ts ..." or "tcp ..."); empty lines do nothing.
    void processVirtualSerialCommand(const std::string& line, std::uint8_t channel);
    // Runs one "ts" line (its first word is dropped unread) and hands the reply for the guest to
    // answer: at once, or, for a disk command that reads an image file, once the drive table has
    // changed (never once the host is gone).
    void runTessarineAPICommand(std::string_view line, std::function<void(std::string)> answer);
    // The same, for a caller that takes the reply at once: empty when it comes later.
    std::string processTessarineAPICommand(std::string_view line);
    // Answers a "tcp ..." line typed on the channel.
    std::string processVirtualSerialTCPCommand(const std::string& line, std::uint8_t channel);

    // Forgets the half-typed line of a retired channel.
    void forgetVirtualSerialCommandLine(std::uint8_t channel);
    // Forgets the half-typed lines of every channel (a new guest session).
    void resetVirtualSerialCommandLines();

  private:
    void refuseOverlongVirtualSerialCommandLine(std::uint8_t channel);

    TessarineAPIResult parseTessarineAPI(TessarineAPIWords words);
    // The built-in configuration items overlaid with the ones the guest set.
    std::map<std::string, std::string> currentTessarineAPIConfig() const;
    // "ts config".
    TessarineAPIResult parseConfigCommand(TessarineAPIWords words);
    TessarineAPIResult configSet(TessarineAPIWords words);
    // "ts config save": the items the guest set go to the user defaults, which every new host
    // reads back when it starts.
    TessarineAPIResult configSave();
    void restoreSavedConfig();
    TessarineAPIResult configShow(TessarineAPIWords words);
    // "ts disk".
    TessarineAPIResult parseDiskCommand(TessarineAPIWords words);
    TessarineAPIResult diskCreate(TessarineAPIWords words);
    TessarineAPIResult diskDump(TessarineAPIWords words);
    TessarineAPIResult diskEject(TessarineAPIWords words);
    TessarineAPIResult diskInsert(TessarineAPIWords words);
    TessarineAPIResult diskReload(TessarineAPIWords words);
    TessarineAPIResult diskSet(TessarineAPIWords words);
    TessarineAPIResult diskShow(TessarineAPIWords words);
    TessarineAPIResult diskWrite(TessarineAPIWords words);
    // "ts client", "ts instance", "ts log" and "ts net".
    TessarineAPIResult parseClientCommand(TessarineAPIWords words);
    TessarineAPIResult parseInstanceCommand(TessarineAPIWords words);
    TessarineAPIResult instanceShow();
    TessarineAPIResult instanceLifecycle(TessarineAPIWords arguments, std::string_view action);
    TessarineAPIResult parseLogCommand(TessarineAPIWords words);
    TessarineAPIResult logShow(TessarineAPIWords words);
    TessarineAPIResult parseNetCommand(TessarineAPIWords words);
    TessarineAPIResult netShow();
    // "ts midi".
    TessarineAPIResult parseMIDICommand(TessarineAPIWords words);
    TessarineAPIResult midiOutput(TessarineAPIWords words);
    TessarineAPIResult midiStatus();
    TessarineAPIResult midiSynth(TessarineAPIWords words);
    // "ts port": close, open and show.
    TessarineAPIResult parsePortCommand(TessarineAPIWords words);
    TessarineAPIResult portClose(TessarineAPIWords words);
    TessarineAPIResult portOpen(TessarineAPIWords words);
    TessarineAPIResult portShow();
    // "ts server".
    TessarineAPIResult parseServerCommand(TessarineAPIWords words);
    TessarineAPIResult serverDir(TessarineAPIWords words);
    TessarineAPIResult serverHelp(TessarineAPIWords words);
    TessarineAPIResult serverHelpShow(TessarineAPIWords words);
    TessarineAPIResult serverList(TessarineAPIWords words);
    TessarineAPIResult serverPrint(TessarineAPIWords words);
    TessarineAPIResult serverShow(TessarineAPIWords words);
    TessarineAPIResult serverShowSerial();
    TessarineAPIResult serverShowThreads();
    TessarineAPIResult serverShowTimers();
    TessarineAPIResult serverStatus();
    TessarineAPIResult serverTurbo();
    // "tcp connect", "tcp listen", "tcp join", "tcp kill": the words after the sub-command.
    std::string tcpConnect(TessarineAPIWords arguments, std::uint8_t channel);
    std::string tcpListen(TessarineAPIWords arguments, std::uint8_t channel);
    std::string tcpJoin(TessarineAPIWords arguments, std::uint8_t channel);
    std::string tcpKill(TessarineAPIWords arguments);

    std::unique_ptr<TextCommandHost> host_;
    // The half-typed line of each plain channel.
    std::map<std::uint8_t, std::string> commandLines_;
    // Channels whose line grew past the limit: their bytes are dropped up to the next CR.
    std::set<std::uint8_t> overlongCommandLines_;
    // The items set by "ts config set" (and saved ones read back at start) and the parameters set
    // by "ts disk set", by drive. No reset clears them and nothing else consults them.
    std::map<std::string, std::string> tessarineAPIConfig_;
    std::map<std::int64_t, std::map<std::string, std::string>> virtualDriveParameters_;
};
