#include "Model/MIDI/MIDIStreamParser.h"

#include <array>
#include <utility>

namespace {
constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;
constexpr std::uint8_t kFirstRealTime = 0xF8;
constexpr std::uint8_t kFirstStatus = 0x80;
} // namespace

void MIDIStreamParser::append(std::span<const std::uint8_t> bytes, const Emit& emit) {
    for (auto byte : bytes) {
        appendByte(byte, emit);
    }
}

void MIDIStreamParser::reset() {
    runningStatus_.reset();
    pendingStatus_.reset();
    pendingData_.clear();
    sysexData_.reset();
}

std::size_t MIDIStreamParser::expectedDataCount(std::uint8_t status) {
    if (status >= 0x80 && status <= 0xBF) {
        return 2;
    }
    if (status >= 0xC0 && status <= 0xDF) {
        return 1;
    }
    if (status >= 0xE0 && status <= 0xEF) {
        return 2;
    }
    if (status == 0xF1 || status == 0xF3) {
        return 1;
    }
    if (status == 0xF2) {
        return 2;
    }
    return 0;
}

void MIDIStreamParser::appendByte(std::uint8_t byte, const Emit& emit) {
    if (sysexData_) {
        // Everything up to the end byte belongs to the SysEx, status and real-time bytes included.
        sysexData_->push_back(byte);
        if (byte == kSysExEnd) {
            auto message = std::move(*sysexData_);
            sysexData_.reset();
            emit(message);
        }
        return;
    }
    if (byte >= kFirstRealTime) {
        // Real-time bytes interrupt nothing: a message being gathered goes on after them.
        const std::array<std::uint8_t, 1> message{byte};
        emit(message);
        return;
    }
    if (byte == kSysExStart) {
        sysexData_.emplace(1, kSysExStart);
        pendingStatus_.reset();
        pendingData_.clear();
        return;
    }
    if (byte >= kFirstStatus) {
        pendingStatus_ = byte;
        pendingData_.clear();
        if (byte < kSysExStart) {
            runningStatus_ = byte; // system common statuses never become the running status
        }
        if (expectedDataCount(byte) == 0) {
            pendingStatus_.reset();
            const std::array<std::uint8_t, 1> message{byte};
            emit(message);
        }
        return;
    }
    auto status = pendingStatus_ ? pendingStatus_ : runningStatus_;
    if (!status) {
        return; // a data byte before any status byte has no meaning
    }
    pendingData_.push_back(byte);
    if (pendingData_.size() < expectedDataCount(*status)) {
        return;
    }
    std::vector<std::uint8_t> message;
    message.reserve(pendingData_.size() + 1);
    message.push_back(*status);
    message.insert(message.end(), pendingData_.begin(), pendingData_.end());
    // The message leaves the parser before it is emitted, so that a failing emit costs only this
    // message: the running status still applies to the data bytes that follow.
    pendingData_.clear();
    pendingStatus_.reset();
    emit(message);
}
