/*
 * Covers the layer between a typed command line and its handler. A line is split into words, the
 * first word is matched against a level's command table, and parseLevel passes the remaining words
 * to the route registered under the full name. The outcome is a result that renders as either a
 * success head with a body or a numbered failure line. The column layout behind the help listings
 * is checked here too, and so is the order of the command tables, which matching and help both
 * read.
 */
#include <gtest/gtest.h>

#include "Model/Commands/TessarineAPICommand.h"
#include "Model/Commands/TessarineAPICommandTree.h"

using namespace TessarineAPI;

TEST(TessarineAPIResult, RendersSuccessHeadAndFailureLine) {
    // The head ends in LF CR, in that order, while bodies use CR LF. A failure is a single line
    // closed by a bare CR, with its code padded to three digits, so 7 is sent as 007.
    EXPECT_EQ(TessarineAPIResult::success("Ejected all disks.\r\n").rendered(),
              "OK command successful\n\rEjected all disks.\r\n");
    EXPECT_EQ(TessarineAPIResult::failure(10, "Syntax error").rendered(), "FAIL 010 Syntax error\r");
    EXPECT_EQ(tessarineAPIFailure(204, "x"), "FAIL 204 x\r");
    EXPECT_EQ(tessarineAPIFailure(7, ""), "FAIL 007 \r");
}

TEST(TessarineAPIWords, SplitsAtBlanksAndTabsOnly) {
    EXPECT_EQ(splitWords("ts disk  show\t1 "), (std::vector<std::string>{"ts", "disk", "show", "1"}));
    EXPECT_TRUE(splitWords(" \t  ").empty());
    EXPECT_TRUE(splitWords("").empty());
    // CR and LF are part of a word.
    EXPECT_EQ(splitWords("ts\r\nx y"), (std::vector<std::string>{"ts\r\nx", "y"}));
    std::vector<std::string> words{"a", "b c", "d"};
    // Joining doesn't quote, so a word that holds a blank can't be told apart afterwards: three
    // words go in and splitting the text again would give four.
    EXPECT_EQ(joinWords(words), "a b c d");
    EXPECT_EQ(joinWords({}), "");
}

TEST(TessarineAPIMatch, SelectsByNumberOfHitsIgnoringCase) {
    struct Case {
        std::string word;
        std::span<const TessarineAPICommand> table;
        bool isCommand;
        std::string text;
    };
    const Case cases[] = {
        {"d", TessarineAPICommandTree::tsCommands, true, "disk"},
        {"DiSk", TessarineAPICommandTree::tsCommands, true, "disk"},
        {"c", TessarineAPICommandTree::tsCommands, false, "Ambiguous command, 'c' matches client or config"},
        {"s", TessarineAPICommandTree::diskCommands, false, "Ambiguous command, 's' matches set or show"},
        {"D", TessarineAPICommandTree::diskCommands, false, "Ambiguous command, 'D' matches dos or dump"},
        {"do", TessarineAPICommandTree::diskCommands, true, "dos"},
        {"frob", TessarineAPICommandTree::tsCommands, false, "Unknown command 'frob'"},
        {"Frob", TessarineAPICommandTree::tsCommands, false, "Unknown command 'Frob'"},
        {"disks", TessarineAPICommandTree::tsCommands, false, "Unknown command 'disks'"},
        {"s", TessarineAPICommandTree::serverCommands, false,
         "Ambiguous command, 's' matches show or status"},
    };
    for (const auto& c : cases) {
        // A hit is a table name that starts with the typed word, ignoring case. One hit gives the
        // full name, none gives an unknown command, and several give an error naming them. "disks"
        // is longer than "disk" and so hits nothing. The error texts repeat the word with the case
        // it was typed in.
        const auto result = match(c.word, c.table);
        EXPECT_EQ(result.isCommand(), c.isCommand) << c.word;
        EXPECT_EQ(result.text(), c.text) << c.word;
    }
}

TEST(TessarineAPIHelp, ListsEachLevelInColumnsAtEightyCharacters) {
    // The longest name, instance, has 8 letters, so a cell is 10 wide with its gap. Eight cells
    // would fill all 80 columns, but a row must stay below the width, which leaves seven names on
    // the first row.
    EXPECT_EQ(shortHelp(TessarineAPICommandTree::tsCommands),
              "Possible commands:\r\n\r\n"
              "client    config    disk      instance  log       midi      net\r\n"
              "port      server\r\n");
    EXPECT_EQ(shortHelp(TessarineAPICommandTree::diskCommands),
              "Possible commands:\r\n\r\n"
              "create  dos     dump    eject   insert  reload  set     show    write\r\n");
    EXPECT_EQ(shortHelp(TessarineAPICommandTree::configCommands),
              "Possible commands:\r\n\r\nsave  set   show\r\n");
    EXPECT_EQ(shortHelp(TessarineAPICommandTree::serverCommands),
              "Possible commands:\r\n\r\ndir     help    list    print   show    status  turbo\r\n");
}

// If one name were the start of another, typing the shorter one in full would hit both and be
// ambiguous, so that command could no longer be reached. Check this when adding a command.
TEST(TessarineAPIHelp, EveryLevelIsSortedWithNoNamePrefixingAnother) {
    const TessarineAPILevel levels[] = {
        TessarineAPICommandTree::ts,         TessarineAPICommandTree::client,
        TessarineAPICommandTree::config,     TessarineAPICommandTree::disk,
        TessarineAPICommandTree::instance,   TessarineAPICommandTree::log,
        TessarineAPICommandTree::midi,       TessarineAPICommandTree::midiSynth,
        TessarineAPICommandTree::net,        TessarineAPICommandTree::port,
        TessarineAPICommandTree::server,     TessarineAPICommandTree::serverHelp,
        TessarineAPICommandTree::serverShow,
    };
    for (const auto& level : levels) {
        for (std::size_t i = 0; i < level.commands.size(); ++i) {
            if (i > 0) {
                // Strictly less, so a duplicate name fails as well as a wrong order.
                EXPECT_LT(level.commands[i - 1].name, level.commands[i].name) << level.path;
            }
            // A complete name always selects itself.
            EXPECT_EQ(match(level.commands[i].name, level.commands).text(), level.commands[i].name);
        }
    }
}

TEST(TessarineAPIColumns, FitsRowsToTheWidth) {
    EXPECT_EQ(columnLayout({}, 80), "");
    const std::string item37(37, 'a');
    const std::string item38(38, 'b');
    // Cells of 37 + 2 = 39 fit twice, since 78 is below 80. With 38 letters two cells make exactly
    // 80, and the layout falls back to one column.
    EXPECT_EQ(columnLayout({item37, "x", "y"}, 80), item37 + "  x\r\ny");
    EXPECT_EQ(columnLayout({item38, "x", "y"}, 80), item38 + "\r\nx\r\ny");
    // A width too small for one column still puts one item on each row.
    EXPECT_EQ(columnLayout({"abc", "de"}, 3), "abc\r\nde");
    EXPECT_EQ(columnLayout({"mode: read only"}, 80), "mode: read only");
}

TEST(TessarineAPILevel, RoutesMatchedNameAndFallsBackToNotImplemented) {
    std::vector<std::string> seen;
    const TessarineAPIRoute routes[] = {
        {"dump",
         [&](TessarineAPIWords words) {
             // The words are copied into strings of the test's own, so they can be compared after
             // parseLevel has returned.
             seen.assign(words.begin(), words.end());
             return TessarineAPIResult::success("dumped");
         }},
    };
    const std::vector<std::string> dump{"DU", "0", "Abc"};
    EXPECT_EQ(parseLevel(dump, TessarineAPICommandTree::disk, routes), TessarineAPIResult::success("dumped"));
    // The matched word is taken off before the handler runs, and the case of its arguments is
    // kept.
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "Abc"}));

    const std::vector<std::string> dos{"do"};
    // dos is in the command table but has no route here. That gives 204, unlike a word the table
    // doesn't know, which gives 010.
    EXPECT_EQ(parseLevel(dos, TessarineAPICommandTree::disk, routes),
              TessarineAPIResult::failure(204, "Command 'ts disk dos' is not implemented yet."));
    const std::vector<std::string> unknown{"zap"};
    EXPECT_EQ(parseLevel(unknown, TessarineAPICommandTree::disk, routes),
              TessarineAPIResult::failure(10, "Unknown command 'zap'"));
    EXPECT_EQ(parseLevel({}, TessarineAPICommandTree::config, routes),
              TessarineAPIResult::success("Possible commands:\r\n\r\nsave  set   show\r\n"));
    const std::vector<std::string> reset{"reset"};
    EXPECT_EQ(parseLevel(reset, TessarineAPICommandTree::midiSynth, {}),
              TessarineAPIResult::failure(204, "Command 'ts midi synth reset' is not implemented yet."));
}
