#include "Model/Engine/CappedText.h"

#include <type_traits>
#include <vector>

namespace {

// Length of the UTF-8 sequence that starts with this byte, or 1 for a byte that cannot start one
// (each such byte then counts as a character of its own).
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 1;
    if (at + length > text.size()) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

char32_t decode(std::string_view text, std::size_t at, std::size_t length) {
    auto byte = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[at + i]));
    };
    switch (length) {
    case 2:
        return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
        return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    case 4:
        return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
               (byte(3) & 0x3F);
    default:
        return byte(0);
    }
}

// Code points that join the character before them: combining marks, variation selectors and the
// zero-width joiner (with the code point after it).
bool extendsPrevious(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0x200D;
}

// Walks the code points of text that follows `before` (the end of the text in front of it), calling
// start(offset) where a user-perceived character begins; a start that returns false ends the walk.
// Returns whether the first code point joins the character in front.
template <typename Start> bool scanCharacters(std::string_view before, std::string_view text, Start&& start) {
    bool joinNext = false;
    if (!before.empty()) {
        // Only the last code point of what comes before matters: a zero-width joiner attaches the next.
        std::size_t at = before.size() - 1;
        while (at > 0 && before.size() - at < 4 && (static_cast<unsigned char>(before[at]) & 0xC0) == 0x80) {
            --at;
        }
        std::size_t length = sequenceLength(before, at);
        joinNext = at + length == before.size() && decode(before, at, length) == 0x200D;
    }
    bool firstJoins = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = sequenceLength(text, at);
        char32_t c = decode(text, at, length);
        char previousByte = at > 0 ? text[at - 1] : (before.empty() ? '\0' : before.back());
        bool hasPrevious = at > 0 || !before.empty();
        bool joins = hasPrevious && (joinNext || extendsPrevious(c) || (c == '\n' && previousByte == '\r'));
        if (at == 0) {
            firstJoins = joins;
        }
        if (!joins) {
            if constexpr (std::is_same_v<std::invoke_result_t<Start&, std::size_t>, bool>) {
                if (!start(at)) {
                    break;
                }
            } else {
                start(at);
            }
        }
        joinNext = c == 0x200D;
        at += length;
    }
    return firstJoins;
}

} // namespace

CappedText::CappedText(std::size_t characterLimit, std::string_view marker)
    : limit_(characterLimit), marker_(marker), markerCharacters_(countCharacters(marker)) {}

std::size_t CappedText::countCharacters(std::string_view text) {
    std::size_t count = 0;
    scanCharacters({}, text, [&](std::size_t) { ++count; });
    return count;
}

const std::string& CappedText::text() const {
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return buffer_;
}

void CappedText::assign(std::string_view text) {
    buffer_.clear();
    start_ = 0;
    pieces_.clear();
    markerShown_ = false;
    bodyCharacters_ = 0;
    ++assignments_;
    appendPieces(text);
    trimToLimit();
}

void CappedText::append(std::string_view text) {
    appendedBytes_ += text.size();
    appendPieces(text);
    trimToLimit();
}

void CappedText::appendLine(std::string_view line) {
    std::string piece;
    piece.reserve(line.size() + 1);
    piece.append(line);
    piece.push_back('\n');
    append(piece);
}

std::size_t CappedText::eraseLast(std::size_t characters) {
    std::size_t removed = 0;
    while (characters > 0 && !pieces_.empty()) {
        Piece& last = pieces_.back();
        if (last.characters <= characters) {
            characters -= last.characters;
            bodyCharacters_ -= last.characters;
            removed += last.bytes;
            buffer_.resize(buffer_.size() - last.bytes);
            pieces_.pop_back();
            continue;
        }
        // The piece keeps its first characters: find where the first erased one starts.
        const std::size_t kept = last.characters - characters;
        std::string_view piece(buffer_.data() + buffer_.size() - last.bytes, last.bytes);
        std::size_t seen = 0;
        std::size_t offset = piece.size();
        scanCharacters({}, piece, [&](std::size_t at) {
            if (seen++ < kept) {
                return true;
            }
            offset = at;
            return false;
        });
        removed += piece.size() - offset;
        buffer_.resize(buffer_.size() - (piece.size() - offset));
        last.bytes = offset;
        last.characters = kept;
        bodyCharacters_ -= characters;
        characters = 0;
    }
    erasedBytes_ += removed;
    return removed;
}

void CappedText::appendPieces(std::string_view text) {
    // One piece per line, and long lines in runs of about pieceBytes, keep a later cut or erase
    // within a short piece.
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        if (length > pieceBytes) {
            // Never inside a UTF-8 sequence (at most three bytes follow its lead byte).
            length = pieceBytes;
            while (length < text.size() && length < pieceBytes + 3 &&
                   (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
                ++length;
            }
        }
        appendPiece(text.substr(0, length));
        text.remove_prefix(length);
    }
}

void CappedText::appendPiece(std::string_view piece) {
    std::size_t characters = 0;
    // Text after the marker never joins it: an empty body starts afresh.
    const std::string_view before = pieces_.empty() ? std::string_view() : view();
    bool joins = scanCharacters(before, piece, [&](std::size_t) { ++characters; });
    // A short run without a line feed continues the last piece, so that output arriving a byte at
    // a time does not make a piece per byte.
    const bool continues =
        !pieces_.empty() && buffer_.back() != '\n' && pieces_.back().bytes + piece.size() <= pieceBytes;
    buffer_.append(piece);
    bodyCharacters_ += characters;
    if ((joins || continues) && !pieces_.empty()) {
        // The piece continues the last character or run, so it does not start a piece of its own.
        pieces_.back().bytes += piece.size();
        pieces_.back().characters += characters;
    } else {
        pieces_.push_back({piece.size(), characters});
    }
}

void CappedText::trimToLimit() {
    // Cheap exit: a text of at most the limit in bytes has at most that many characters.
    if (buffer_.size() - start_ <= limit_ || characterCount() <= limit_) {
        return;
    }
    const std::size_t keep = limit_ - markerCharacters_;
    std::size_t drop = bodyCharacters_ - keep;
    std::size_t cut = 0;
    while (drop > 0 && pieces_.front().characters <= drop) {
        drop -= pieces_.front().characters;
        cut += pieces_.front().bytes;
        pieces_.pop_front();
    }
    const std::size_t body = bodyStart();
    if (drop > 0) {
        Piece& front = pieces_.front();
        std::string_view piece(buffer_.data() + body + cut, front.bytes);
        std::size_t seen = 0;
        std::size_t offset = 0;
        scanCharacters({}, piece, [&](std::size_t at) {
            if (seen++ < drop) {
                return true;
            }
            offset = at;
            return false;
        });
        front.bytes -= offset;
        front.characters -= drop;
        cut += offset;
    }
    // The kept text stays where it is: the marker is written just before it (over cut text), and
    // the dead front is dropped only once it is larger than the text, so each byte moves O(1)
    // times on average.
    const std::size_t kept = body + cut;
    if (kept >= marker_.size()) {
        start_ = kept - marker_.size();
        buffer_.replace(start_, marker_.size(), marker_);
    } else {
        buffer_.replace(0, kept, marker_);
        start_ = 0;
    }
    if (start_ > buffer_.size() - start_) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    markerShown_ = true;
    bodyCharacters_ = keep;
    trimmedBytes_ += cut;
}
