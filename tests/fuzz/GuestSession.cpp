/*
 * Builds and reads inputs that hold stream bytes at the front and a schedule at the back. The
 * builder collects the two separately and joins them in input, reversing the schedule; the reader
 * moves two offsets towards each other until they meet.
 */
#include "GuestSession.h"

#include <algorithm>

namespace fuzzsupport {

GuestSession& GuestSession::block(const Bytes& bytes, std::uint8_t step) {
    if (bytes.empty())
        return *this; // a length byte of 0 would take the rest of the stream
    std::size_t at = 0;
    // A block of 300 bytes adds 255, 0, 45, step to the schedule, so the step acts once, after the
    // last piece.
    do {
        const std::size_t piece = std::min<std::size_t>(255, bytes.size() - at);
        stream_.insert(stream_.end(), bytes.begin() + long(at), bytes.begin() + long(at + piece));
        at += piece;
        schedule_.push_back(static_cast<std::uint8_t>(piece));
        schedule_.push_back(at == bytes.size() ? step : 0);
    } while (at < bytes.size());
    return *this;
}

GuestSession& GuestSession::bytewise(const Bytes& bytes, std::uint8_t step) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        block({bytes[i]}, i + 1 == bytes.size() ? step : 0);
    return *this;
}

GuestSession::Bytes GuestSession::input() const {
    Bytes out = stream_;
    // Read from the end backwards: the first block's length is the last byte.
    out.insert(out.end(), schedule_.rbegin(), schedule_.rend());
    return out;
}

std::uint8_t GuestSessionReader::takeBack() {
    if (back_ <= front_)
        return 0;
    return data_[--back_];
}

std::vector<std::uint8_t> GuestSessionReader::next(std::uint8_t& step) {
    const std::uint8_t length = takeBack();
    step = takeBack();
    // Both schedule bytes are taken before this count, so neither is returned as data. A lone last
    // byte is read as a length and gives an empty block with step 0.
    const std::size_t left = back_ > front_ ? back_ - front_ : 0;
    const std::size_t count = length == 0 ? left : std::min<std::size_t>(length, left);
    std::vector<std::uint8_t> block(data_ + front_, data_ + front_ + count);
    front_ += count;
    return block;
}

} // namespace fuzzsupport
