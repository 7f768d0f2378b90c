#include "Drivers/TextStreamFollower.h"

#include <algorithm>
#include <string_view>

#include "Model/Engine/CappedText.h"

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string_view bodyOf(const CappedText& stream) {
    std::string_view text = stream.view();
    if (stream.markerShown()) {
        text.remove_prefix(stream.marker().size());
    }
    return text;
}

} // namespace

TextStreamChange TextStreamFollower::follow(const CappedText& stream) {
    if (!started_ || stream.assignments() != assignments_) {
        return reset(stream);
    }
    const std::uint64_t trimmed = stream.trimmedBytes() - trimmed_;
    const std::uint64_t erased = stream.erasedBytes() - erased_;
    const std::uint64_t appended = stream.appendedBytes() - appended_;
    if (trimmed == 0 && erased == 0 && appended == 0) {
        return {};
    }
    if (trimmed > 0 && trimmed >= body_.size()) {
        // Nothing shown survives.
        return reset(stream);
    }
    // What the front cut left of the shown text; erases took at most `erased` bytes off its end
    // (the rest of them took back text appended in the same turn), and appends follow it. The kept
    // part is compared, so that a stream changed in a way the totals cannot place gives a reset.
    const std::string_view body = bodyOf(stream);
    const std::size_t left = body_.size() - static_cast<std::size_t>(trimmed);
    const std::size_t kept = left - std::min<std::size_t>(left, static_cast<std::size_t>(erased));
    if (kept > body.size() ||
        std::string_view(body_).substr(static_cast<std::size_t>(trimmed), kept) != body.substr(0, kept)) {
        return reset(stream);
    }
    TextStreamChange change;
    if (trimmed > 0) {
        change.trimmed =
            fromUtf8(std::string_view(body_).substr(0, static_cast<std::size_t>(trimmed))).size() +
            (markerShown_ ? fromUtf8(marker_).size() : 0);
    }
    const std::string_view gone = std::string_view(body_).substr(static_cast<std::size_t>(trimmed) + kept);
    change.erased = fromUtf8(gone).size();
    change.appended = fromUtf8(body.substr(kept));
    appended_ = stream.appendedBytes();
    trimmed_ = stream.trimmedBytes();
    erased_ = stream.erasedBytes();
    markerShown_ = stream.markerShown();
    body_.assign(body);
    return change;
}

TextStreamChange TextStreamFollower::reset(const CappedText& stream) {
    started_ = true;
    assignments_ = stream.assignments();
    appended_ = stream.appendedBytes();
    trimmed_ = stream.trimmedBytes();
    erased_ = stream.erasedBytes();
    markerShown_ = stream.markerShown();
    marker_.assign(stream.marker());
    body_.assign(bodyOf(stream));
    TextStreamChange change;
    change.reset = fromUtf8(stream.view());
    return change;
}

QString TextStreamFollower::text() const {
    return fromUtf8((markerShown_ ? marker_ : std::string()) + body_);
}
