#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// The failure codes of the text command interface.
namespace TessarineAPIFailureCode {
inline constexpr std::uint8_t syntax = 10; // unknown or ambiguous word, missing argument, bad number
inline constexpr std::uint8_t invalidDriveNumber = 101; // not a drive number from 0 to 255
inline constexpr std::uint8_t driveNotLoaded = 102;     // no disk is mounted in that drive
inline constexpr std::uint8_t itemNotFound = 142;       // a named item or topic does not exist
inline constexpr std::uint8_t folderUnlistable = 201;   // a host folder cannot be listed
inline constexpr std::uint8_t fileUnusable = 202;       // a host file cannot be created, read or written
inline constexpr std::uint8_t notImplemented = 204;     // not implemented, or this host cannot do it
inline constexpr std::uint8_t driveBusy = 216;          // the drive is being edited, or cannot be mounted
inline constexpr std::uint8_t invalidInstance = 218;    // an instance other than 0
} // namespace TessarineAPIFailureCode

// The outcome of one text command: a reply text, or a failure code with its message; or, for a
// command that waits for work done elsewhere (an image file being read), the start of that work,
// which hands the command's own outcome to its answer once the work is over.
class TessarineAPIResult {
  public:
    using Answer = std::function<void(TessarineAPIResult)>;
    using Start = std::function<void(Answer)>;

    static TessarineAPIResult success(std::string text) {
        return TessarineAPIResult(true, 0, std::move(text));
    }
    static TessarineAPIResult failure(std::uint8_t code, std::string message) {
        return TessarineAPIResult(false, code, std::move(message));
    }

    static TessarineAPIResult later(Start start) {
        TessarineAPIResult result(true, 0, {});
        result.start_ = std::make_shared<const Start>(std::move(start));
        return result;
    }

    // Whether the outcome comes later, through answerWhenDone.
    bool isLater() const { return start_ != nullptr; }
    // Hands the outcome to answer: at once, or when the work of a later outcome is over.
    void answerWhenDone(Answer answer) const {
        if (start_) {
            (*start_)(std::move(answer));
        } else {
            answer(*this);
        }
    }

    bool isSuccess() const { return succeeded_; }
    // The reply text of a success, or the message of a failure.
    const std::string& text() const { return text_; }
    // The failure code; 0 for a success.
    std::uint8_t code() const { return code_; }

    // The bytes the guest reads: the success head and the text, or one FAIL line.
    std::string rendered() const;

    friend bool operator==(const TessarineAPIResult& a, const TessarineAPIResult& b) {
        return a.succeeded_ == b.succeeded_ && a.code_ == b.code_ && a.text_ == b.text_ &&
               a.start_ == b.start_;
    }

  private:
    TessarineAPIResult(bool succeeded, std::uint8_t code, std::string text)
        : succeeded_(succeeded), code_(code), text_(std::move(text)) {}

    bool succeeded_;
    std::uint8_t code_;
    std::string text_;
    std::shared_ptr<const Start> start_;
};

// "OK command successful\n\r" followed by the text.
std::string tessarineAPISuccess(std::string_view text);
// "FAIL ccc message\r": the code in decimal, at least three digits.
std::string tessarineAPIFailure(std::uint8_t code, std::string_view text);
