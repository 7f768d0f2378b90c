// Seeds of the text command fuzz target: command lines of every family (one file per family,
// lines separated by LF), and a libFuzzer dictionary of every word of the command tree.

#include "ApiCommandSeeds.h"

#include "Model/Commands/TessarineAPICommandTree.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// Joins the lines with LF and puts none after the last, so {"a", "b"} becomes "a\nb" and the seed
// does not end in an empty command. Binary mode keeps LF as one byte on every platform, and an
// existing file is replaced.
void save(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < lines.size(); ++i)
        out << lines[i] << (i + 1 < lines.size() ? "\n" : "");
}

} // namespace

// The seed folder is created first, because opening a stream does not create directories. The
// dictionary's own folder is not created here and must exist, unless it is the seed folder.
void writeApiCommandSeeds(const std::filesystem::path& folder, const std::filesystem::path& dictionary) {
    std::filesystem::create_directories(folder);
    save(folder / "top", {"ts", "ts c", "ts Frob", "ts \t ", "ts  \t disk\tshow   "});
    save(folder / "config", {"ts config show", "ts config set CMDCols 40", "ts config set Foo Bar  baz",
                             "ts config show foo", "ts config show cmdcols", "ts config save",
                             "ts config set MountedDrives", "ts config show missing"});
    // The numbers cover zero, a hexadecimal form, a negative value and 36028797018963967, which is
    // 2^55 - 1.
    save(folder / "disk-show", {"ts disk show", "ts disk show 0", "ts disk set 1 Alpha 1", "ts disk show 1",
                                "ts disk dump 0 0", "ts disk dump 1 700", "ts disk dump 0 0x10",
                                "ts disk dump 0 -1", "ts disk dump 0 36028797018963967"});
    // The lines build on each other: copy.dsk is written from drive 0, inserted into drive 5, then
    // written, reloaded and ejected there. Keep their order.
    save(folder / "disk-files",
         {"ts disk create 2", "ts disk create 3 ~/disks/new.dsk", "ts disk insert 4 ~/disks/new.dsk",
          "ts disk write 0 copy.dsk", "ts disk insert 5 copy.dsk", "ts disk write 5", "ts disk reload 5",
          "ts disk reload all", "ts disk eject 5", "ts disk eject all",
          "ts disk create 6 file:///nonexistent/x.dsk"});
    save(folder / "session",
         {"ts client restart", "ts instance show", "ts instance restart 0", "ts instance start 0 1",
          "ts instance stop x", "ts log show", "ts log show 5", "ts log show -1", "ts net show"});
    save(folder / "midi", {"ts midi status", "ts midi output 1", "ts midi output -3", "ts midi synth status",
                           "ts midi synth reset", "ts midi s"});
    save(folder / "ports", {"ts port show", "ts port open 2 localhost:23", "ts port open 2 ::1:65535 extra",
                            "ts port open 15 abc:23", "ts port close 3", "ts port close x"});
    save(folder / "server",
         {"ts server dir", "ts server dir ~", "ts server dir .", "ts server list ~/notes.txt",
          "ts server print ~/notes.txt", "ts server help", "ts server help show mid", "ts server show serial",
          "ts server status", "ts server turbo"});
    // 256 is one more than a byte can hold, and 99999999999999999999 is beyond 64 bits.
    save(folder / "disk-errors", {"ts disk", "ts disk d", "ts disk insert x 0", "ts disk eject 256",
                                  "ts disk dump zero 0", "ts disk dump 0 99999999999999999999",
                                  "ts disk insert 1 /dev/null", "ts disk insert 1 .", "ts disk reload one"});

    // Every word of the tree, so that mutations find the commands quickly.
    std::ofstream out(dictionary, std::ios::trunc);
    // Writes one quoted name per line, the form libFuzzer reads. Names are not escaped, so one
    // with a quote or backslash would spoil its entry.
    auto words = [&out](const auto& table) {
        for (const auto& command : table)
            out << '"' << command.name << "\"\n";
    };
    using namespace TessarineAPICommandTree;
    // The levels are listed by hand: a new level of the tree must be added here or its words stay
    // out of the dictionary. A word used by two levels is written twice.
    for (const TessarineAPILevel& level : {ts, client, config, disk, instance, log, midi, midiSynth, net,
                                           port, server, serverHelp, serverShow})
        words(level.commands);
    // Pieces of arguments, which the command tables do not supply.
    out << "\"all\"\n\"~/\"\n\"file://\"\n\"0x\"\n";
}
