/*
 * Constant data for parseLevel(): each table lists the names of one level, and the level objects
 * at the end pair a table with the words that lead to it. Where a name has subcommands, they form
 * a table and level of their own. The levels hold views of the arrays, which have static storage
 * and so stay valid for the whole run.
 */
#pragma once

#include "Model/Commands/TessarineAPICommand.h"

// The help tables of every level of the "ts" command tree. Each table is in alphabetical order,
// the order in which its names are matched. No name of a level begins with another name of
// the same level, so a complete name is never ambiguous.
namespace TessarineAPICommandTree {

// "cl" and "co" are the shortest forms that tell "client" from "config"; one letter is enough for
// the other names.
inline constexpr TessarineAPICommand tsCommands[] = {
    {"client", "Commands that manage the attached client device"},
    {"config", "Commands to manipulate the config"},
    {"disk", "Manage disks and disksets"},
    {"instance", "Commands to control instances"},
    {"log", "View server logs"},
    {"midi", "Manage MIDI"},
    {"net", "Show network information"},
    {"port", "Manage virtual serial ports"},
    {"server", "Various server based tools"},
};

inline constexpr TessarineAPICommand clientCommands[] = {
    {"restart", "Restart client device"},
};

// "s" fits all three names, so two letters are needed.
inline constexpr TessarineAPICommand configCommands[] = {
    {"save", "Save current configuration"},
    {"set", "Set config item"},
    {"show", "Show current instance config (or item)"},
};

// The rows hold two entries each and read across, then down.
inline constexpr TessarineAPICommand diskCommands[] = {
    {"create", "Create disk image"},      {"dos", "Manage DOS disk images"},
    {"dump", "Dump sector from disk"},    {"eject", "Eject disk from drive #"},
    {"insert", "Load disk into drive #"}, {"reload", "Reload disk in drive #"},
    {"set", "Set disk parameter"},        {"show", "Show current disk details"},
    {"write", "Write dirty sectors"},
};

// match() gives a full spelling no preference over a longer name: adding "startup" here would make
// "start" ambiguous and so unusable. As it stands, "st" is ambiguous, and "sta" and "sto" each
// select one.
inline constexpr TessarineAPICommand instanceCommands[] = {
    {"restart", "Restart instance #"},
    {"show", "Show instance status"},
    {"start", "Start instance #"},
    {"stop", "Stop instance #"},
};

inline constexpr TessarineAPICommand logCommands[] = {
    {"show", "Show last 20 (or #) log entries"},
};

// "synth" leads to a further level, midiSynth below.
inline constexpr TessarineAPICommand midiCommands[] = {
    {"output", "Set midi output to device #"},
    {"status", "Show MIDI status"},
    {"synth", "Manage the MIDI synthesizer"},
};

inline constexpr TessarineAPICommand midiSynthCommands[] = {
    {"reset", "Reset the selected MIDI output"},
    {"status", "Show MIDI synthesizer status"},
};

inline constexpr TessarineAPICommand netCommands[] = {
    {"show", "Show networking status"},
};

inline constexpr TessarineAPICommand portCommands[] = {
    {"close", "Close port #"},
    {"open", "Open port #"},
    {"show", "Show port status"},
};

// "help" and "show" each have a table of their own below. "s" fits both "show" and "status", so
// those need two letters.
inline constexpr TessarineAPICommand serverCommands[] = {
    {"dir", "List files on server"},
    {"help", "Show help"},
    {"list", "List contents of file on server"},
    {"print", "Print file on server"},
    {"show", "Show various server information"},
    {"status", "Show server status information"},
    {"turbo", "Show turbo status"},
};

inline constexpr TessarineAPICommand serverHelpCommands[] = {
    {"reload", "Reload help topics"},
    {"show", "Show help topic"},
};

// "t" is ambiguous here; "th" and "ti" are enough.
inline constexpr TessarineAPICommand serverShowCommands[] = {
    {"serial", "Show serial status"},
    {"threads", "Show thread information"},
    {"timers", "Show instance timers"},
};

// The path is also shown to the user: parseLevel() puts it before the name when a command has no
// route, as in "Command 'ts disk dos' is not implemented yet." It must therefore match the full
// words that are typed to reach the level.
inline constexpr TessarineAPILevel ts{"ts", tsCommands};
inline constexpr TessarineAPILevel client{"ts client", clientCommands};
inline constexpr TessarineAPILevel config{"ts config", configCommands};
inline constexpr TessarineAPILevel disk{"ts disk", diskCommands};
inline constexpr TessarineAPILevel instance{"ts instance", instanceCommands};
inline constexpr TessarineAPILevel log{"ts log", logCommands};
inline constexpr TessarineAPILevel midi{"ts midi", midiCommands};
inline constexpr TessarineAPILevel midiSynth{"ts midi synth", midiSynthCommands};
inline constexpr TessarineAPILevel net{"ts net", netCommands};
inline constexpr TessarineAPILevel port{"ts port", portCommands};
inline constexpr TessarineAPILevel server{"ts server", serverCommands};
inline constexpr TessarineAPILevel serverHelp{"ts server help", serverHelpCommands};
inline constexpr TessarineAPILevel serverShow{"ts server show", serverShowCommands};

} // namespace TessarineAPICommandTree
