#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Model/Commands/TessarineAPIResult.h"

// One row of a command level's help table: the command word (lower case) and its one-line help.
struct TessarineAPICommand {
    std::string_view name;
    std::string_view help;
};

// The words of a command line after the words that chose the handler, each as typed.
using TessarineAPIWords = std::span<const std::string>;

// The result of matching a typed word against a level's names: the one name it selects, or the
// failure message that explains why it selects none.
class TessarineAPICommandMatch {
  public:
    static TessarineAPICommandMatch command(std::string name) {
        return TessarineAPICommandMatch(Name{std::move(name)});
    }
    static TessarineAPICommandMatch failure(std::string message) {
        return TessarineAPICommandMatch(Failure{std::move(message)});
    }

    bool isCommand() const { return std::holds_alternative<Name>(value_); }
    // The matched name, or the failure message.
    const std::string& text() const {
        return isCommand() ? std::get<Name>(value_).text : std::get<Failure>(value_).text;
    }

    friend bool operator==(const TessarineAPICommandMatch&, const TessarineAPICommandMatch&) = default;

  private:
    struct Name {
        std::string text;
        friend bool operator==(const Name&, const Name&) = default;
    };
    struct Failure {
        std::string text;
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    explicit TessarineAPICommandMatch(std::variant<Name, Failure> value) : value_(std::move(value)) {}
    std::variant<Name, Failure> value_;
};

// One level of the command tree: the words that lead to it ("ts", "ts disk", "ts midi synth")
// and its help table, in alphabetical order.
struct TessarineAPILevel {
    std::string_view path;
    std::span<const TessarineAPICommand> commands;
};

// The handler of one name of a level. A name of the level's table without a route answers
// "not implemented yet"; adding a command is adding its route.
struct TessarineAPIRoute {
    std::string_view name;
    std::function<TessarineAPIResult(TessarineAPIWords)> handler;
};

namespace TessarineAPI {

// Splits a line into words at blanks and tabs; runs of separators make no empty words.
std::vector<std::string> splitWords(std::string_view line);

// Joins words with single blanks (path and value arguments).
std::string joinWords(TessarineAPIWords words);

// Abbreviation matching: the candidates that begin with the lower-cased word; exactly one hit
// selects it, none is unknown, several are ambiguous.
TessarineAPICommandMatch match(std::string_view word, std::span<const TessarineAPICommand> candidates);

// "Possible commands:" and the level's names, sorted, laid out in columns at 80 characters.
std::string shortHelp(std::span<const TessarineAPICommand> commands);

// Lays items out in equal columns, as many per row as fit the width; rows are joined by CR LF.
std::string columnLayout(const std::vector<std::string>& items, int columns);

// One level of the tree: no words lists the level's commands; otherwise the first word is
// matched and the rest of the words go to the matched name's route.
TessarineAPIResult parseLevel(TessarineAPIWords words, const TessarineAPILevel& level,
                              std::span<const TessarineAPIRoute> routes);

} // namespace TessarineAPI
