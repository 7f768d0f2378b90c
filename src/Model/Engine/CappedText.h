#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// A text kept to a cap of user-perceived characters (a UTF-8 sequence with the combining marks,
// variation selectors and zero-width joins that attach to it; CR LF counts as one; a byte that
// cannot start a sequence counts as one). When an append takes it over the cap, the front is cut
// at a character boundary so that the marker plus the rest fill the cap exactly.
//
// The text is kept in pieces (a line, or a run of at most pieceBytes bytes) with their character
// counts, and a cut only moves where the text starts in its buffer (the dead front is dropped once
// it outgrows the text), so that an append, a trim and an erase at the end cost in proportion to
// what they add or remove, not to the whole text. Readers that follow the text as a stream compare
// the running totals (appendedBytes, trimmedBytes, erasedBytes, assignments) between two looks.
class CappedText {
  public:
    CappedText(std::size_t characterLimit, std::string_view marker);

    // Replaces the whole text (cut like an append when it is over the cap).
    void assign(std::string_view text);
    // Appends text; a sequence split between two appends counts as separate bytes.
    void append(std::string_view text);
    // Appends the line and a line feed.
    void appendLine(std::string_view line);
    // Removes up to `characters` characters from the end of the text (never the marker); returns
    // the number of bytes removed.
    std::size_t eraseLast(std::size_t characters);

    // The whole text: the marker (when a cut put it there) and what follows it.
    std::string_view view() const { return std::string_view(buffer_).substr(start_); }
    // The same as a string; drops the buffer's dead front first.
    const std::string& text() const;
    bool empty() const { return start_ == buffer_.size(); }
    std::size_t characterCount() const { return (markerShown_ ? markerCharacters_ : 0) + bodyCharacters_; }
    // Whether the text starts with the marker put there by a cut.
    bool markerShown() const { return markerShown_; }
    std::string_view marker() const { return marker_; }

    // Bytes appended after the last assignment, bytes cut from the front of what followed the
    // marker and bytes erased from the end, all since construction; the number of assignments.
    std::uint64_t appendedBytes() const { return appendedBytes_; }
    std::uint64_t trimmedBytes() const { return trimmedBytes_; }
    std::uint64_t erasedBytes() const { return erasedBytes_; }
    std::uint64_t assignments() const { return assignments_; }

    // Number of user-perceived characters in text.
    static std::size_t countCharacters(std::string_view text);

  private:
    struct Piece {
        std::size_t bytes = 0;
        std::size_t characters = 0;
    };

    // Pieces of a line longer than this are cut (at a code point), and appends without a line
    // feed join the last piece while it is shorter, so that a cut or an erase scans little.
    static constexpr std::size_t pieceBytes = 64;

    void appendPieces(std::string_view text);
    void appendPiece(std::string_view piece);
    void trimToLimit();
    std::size_t bodyStart() const { return start_ + (markerShown_ ? marker_.size() : 0); }

    std::size_t limit_;
    std::string marker_;
    std::size_t markerCharacters_;
    // The text starts at start_ in buffer_; what comes before is dead (cut) text.
    mutable std::string buffer_;
    mutable std::size_t start_ = 0;
    bool markerShown_ = false;
    // The pieces after the marker; each starts at a character boundary.
    std::deque<Piece> pieces_;
    std::size_t bodyCharacters_ = 0;
    std::uint64_t appendedBytes_ = 0;
    std::uint64_t trimmedBytes_ = 0;
    std::uint64_t erasedBytes_ = 0;
    std::uint64_t assignments_ = 0;
};
