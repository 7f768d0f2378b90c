// The backend's error convention, its method frame and its lock.
#include "Bridge/BackendBytes.h"
#include "Bridge/BackendFailure.h"
#include "Bridge/BackendFrame.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace yarrow;

namespace {

// The sentence a piece of backend work ends with.
template <typename Work> QString failureOf(Work&& work) {
    YarrowDiskImageEditorError error;
    const bool done = perform(&error, std::forward<Work>(work));
    EXPECT_FALSE(done);
    EXPECT_EQ(error.domain, QStringLiteral("YarrowDiskImageEditor"));
    EXPECT_EQ(error.code, 1);
    return error.localizedDescription;
}

} // namespace

TEST(BackendErrors, LibraryErrorsReadAsOneSentence) {
    EXPECT_EQ(failureOf([] { check(216, "Open image file"); }),
              QStringLiteral("Open image file failed (disk library error 216)."));
    EXPECT_EQ(failureOf([] { check(-5, "Close image file"); }),
              QStringLiteral("Close image file failed (disk library error -5)."));
    EXPECT_TRUE(perform(nullptr, [] { check(0, "Open image file"); }));
}

TEST(BackendErrors, MessagesReachTheErrorObjectWhole) {
    EXPECT_EQ(failureOf([] { fail("The selected file is empty."); }),
              QStringLiteral("The selected file is empty."));
    EXPECT_EQ(failureOf([] {
                  fail("Use an OS-9 name of 1\xE2\x80\x93"
                       "29 ASCII characters.");
              }),
              QString::fromUtf8("Use an OS-9 name of 1\u2013"
                                "29 ASCII characters."));
    // A message that is not valid UTF-8 becomes the empty text.
    EXPECT_EQ(failureOf([] { fail("bad \xC3 byte"); }), QString());
    // Any other runtime error and running out of memory end the method the same way.
    EXPECT_EQ(failureOf([] { throw std::runtime_error("something else"); }),
              QStringLiteral("something else"));
    EXPECT_FALSE(failureOf([] { throw std::bad_alloc(); }).isEmpty());
}

TEST(BackendErrors, ResultsAndTheOptionalErrorPointer) {
    std::optional<int> value = perform(nullptr, [] { return 42; });
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, 42);
    // Without an error pointer the method still returns nothing.
    EXPECT_FALSE(perform(nullptr, []() -> int { fail("The selected file is empty."); }).has_value());
    YarrowDiskImageEditorError untouched;
    untouched.localizedDescription = QStringLiteral("before");
    EXPECT_TRUE(perform(&untouched, [] {}));
    EXPECT_EQ(untouched.localizedDescription, QStringLiteral("before"));
}

TEST(BackendFrame, HoldsOneRecursiveLockForTheWholeCall) {
    const bool nested = perform(nullptr, [] {
        // Another thread cannot take the lock while a method runs.
        const bool otherThreadLocked = std::async(std::launch::async, [] {
                                           const bool got = backendMutex().try_lock();
                                           if (got)
                                               backendMutex().unlock();
                                           return got;
                                       }).get();
        EXPECT_FALSE(otherThreadLocked);
        // A method may call another backend method on its own thread.
        EXPECT_TRUE(perform(nullptr, [] {}));
    });
    EXPECT_TRUE(nested);
    // The lock is free again after a failure too.
    perform(nullptr, [] { fail("x"); });
    EXPECT_TRUE(std::async(std::launch::async, [] {
                    const bool got = backendMutex().try_lock();
                    if (got)
                        backendMutex().unlock();
                    return got;
                }).get());
}

TEST(BackendBytes, BigEndianFieldsInsideTheVolumeOnly) {
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56, 0x78, 0x9A};
    EXPECT_EQ(be(bytes, 0, 1), 0x12u);
    EXPECT_EQ(be(bytes, 1, 2), 0x3456u);
    EXPECT_EQ(be(bytes, 2, 3), 0x56789Au);
    EXPECT_EQ(be(bytes, 1, 4), 0x3456789Au);
    for (auto [offset, width] : {std::pair<uint64_t, unsigned>{4, 2}, {5, 1}, {2, 4}, {UINT64_MAX, 2}})
        EXPECT_EQ(failureOf([&] { be(bytes, offset, width); }),
                  QStringLiteral("The disk image contains a truncated structure."))
            << offset << " " << width;
}

TEST(BackendBytes, TextIsUtf8OrNothing) {
    EXPECT_EQ(text("CMDS"), QStringLiteral("CMDS"));
    EXPECT_EQ(text("OS-9 \xE2\x80\x94 Disk"), QString::fromUtf8("OS-9 \u2014 Disk"));
    EXPECT_EQ(text("\xF0\x9F\x92\xBE"), QString::fromUtf8("\U0001F4BE"));
    for (const char* bad :
         {"\xFF", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\xE2\x80"})
        EXPECT_EQ(text(bad), QString()) << bad;
    EXPECT_EQ(text(std::string_view("a\0b", 3)).size(), 3);
}
