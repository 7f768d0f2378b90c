#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

class CappedText;

// What a view that shows a capped text stream must do to catch up with it: either replace its
// whole copy (reset), or remove `trimmed` UTF-16 units at the front and put the stream's marker in
// their place, then remove `erased` units at the end, then append `appended` (in that order).
struct TextStreamChange {
    std::optional<QString> reset;
    qsizetype trimmed = 0;
    qsizetype erased = 0;
    QString appended;

    bool isEmpty() const { return !reset && trimmed == 0 && erased == 0 && appended.isEmpty(); }
};

// Follows one CappedText across looks (one a loop turn), remembering what has been handed on so
// far. The first look, a new assignment, or more change in one turn than the follower can place
// (the whole shown text cut away) gives a reset; else the change comes from the stream's running
// totals and the tail of its text, at a cost in proportion to the change plus one comparison and
// one copy of the text.
class TextStreamFollower {
  public:
    TextStreamChange follow(const CappedText& stream);
    // The text as handed on so far.
    QString text() const;

  private:
    TextStreamChange reset(const CappedText& stream);

    bool started_ = false;
    std::uint64_t assignments_ = 0;
    std::uint64_t appended_ = 0;
    std::uint64_t trimmed_ = 0;
    std::uint64_t erased_ = 0;
    bool markerShown_ = false;
    std::string marker_;
    // The text after the marker.
    std::string body_;
};
