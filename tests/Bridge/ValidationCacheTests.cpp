// Validation results reused while a private file is unchanged, and validated again as soon as
// anything rewrote it.
#include "Bridge/ValidationCache.h"
#include "EditTestSupport.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace volumes;
using yarrow::ValidationCache;

namespace {

// Nanoseconds since the epoch, the same scale as the file change times and kSettleNanoseconds used
// below. Widening the seconds first keeps the product in 64 bits.
int64_t realNow() {
    struct timespec time {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Waits until the file system's coarse clock has moved past the file's last change, as it has
// for any program that writes the file later (at most one clock tick).
void untilTheFileClockMovesOn(const std::string& path) {
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    for (;;) {
        struct timespec coarse {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
        // Only a strictly later clock will do. A write within the same tick could get the same
        // change time, and with the size unchanged too, nothing in the file's status would show
        // the rewrite.
        if (coarse.tv_sec > status.st_ctim.tv_sec ||
            (coarse.tv_sec == status.st_ctim.tv_sec && coarse.tv_nsec > status.st_ctim.tv_nsec))
            return;
        std::this_thread::yield();
    }
}

// Creates the file or truncates an existing one, unlike writeInPlace().
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Opens without O_CREAT or O_TRUNC, so the file must exist, keeps its inode and size, and retains
// any bytes past the ones written. Writing 256 bytes therefore replaces only the first sector.
void writeInPlace(const std::string& path, const Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
}

// sampleOs9 with its file "notes" left without links.
Bytes unlinkedNotes() {
    Bytes bytes = sampleOs9();
    // Byte 8 of the descriptor is the link count. Changing this single byte leaves the volume's
    // size as it was, so the size cannot give the rewrite away.
    bytes[validOS9(bytes).find("notes").descriptorSector * 256 + 8] = 0;
    return bytes;
}

// The cache and its clock are static and shared by the whole process, so both are reset before and
// after each test. Otherwise a result or a clock from one test could decide the outcome of
// another.
class ValidationReuse : public EditTest {
  protected:
    // Every file counts as settled: results are kept from the first read on.
    void SetUp() override {
        ValidationCache::clear();
        // Runs one second ahead of real time, so a file written a moment ago already looks a
        // second old.
        ValidationCache::setClock([] { return realNow() + 1'000'000'000; });
    }
    void TearDown() override {
        ValidationCache::setClock({});
        ValidationCache::clear();
    }

    // Returns an empty string when the listing succeeds, because the error then keeps its default
    // text.
    QString listingFailure(const QUrl& volume) {
        YarrowDiskImageEditorError error;
        Backend::listDirectory("", volume, &error);
        return error.localizedDescription;
    }
};

TEST_F(ValidationReuse, AnUnchangedFileKeepsItsResultAndAnEditReplacesIt) {
    const QUrl volume = write("Volume.dsk", sampleOs9());
    const auto first = ValidationCache::volume(volume);
    // Compares the handles, not what they point to: equal handles mean the kept result was reused,
    // different ones that the file was validated anew.
    EXPECT_EQ(ValidationCache::volume(volume), first);
    EXPECT_TRUE(first->bytes.empty()) << "kept results hold no volume bytes";
    // The kept result has no volume bytes, so the contents must still come from the file itself.
    EXPECT_EQ(Backend::readFile("notes", volume), asData(pattern(100, 9)));

    succeed([&](auto* e) { return Backend::importData("new", "added", "", volume, 0, false, false, e); });
    const auto edited = ValidationCache::volume(volume);
    EXPECT_NE(edited, first);
    EXPECT_NO_THROW(edited->find("added"));
}

TEST_F(ValidationReuse, AnEditKeepsTheCheckItRanOnTheFileItWrote) {
    // Time 0 lies before the file's change time, so age can never make it settled. Whatever is
    // kept after the import below is kept because of the edit alone.
    ValidationCache::setClock([] { return int64_t(0); }); // no file counts as settled
    const QUrl volume = write("Volume.dsk", sampleOs9());
    const auto before = ValidationCache::volume(volume);
    EXPECT_NE(ValidationCache::volume(volume), before) << "a fresh file is validated on every use";

    succeed([&](auto* e) { return Backend::importData("new", "added", "", volume, 0, false, false, e); });
    const auto edited = ValidationCache::volume(volume);
    EXPECT_EQ(ValidationCache::volume(volume), edited);
    EXPECT_NO_THROW(edited->find("added"));
    EXPECT_TRUE(edited->bytes.empty()) << "kept results hold no volume bytes";

    YarrowDiskImageEditorError error;
    // "added" exists since the first import, so this one is refused.
    EXPECT_FALSE(Backend::importData("again", "added", "", volume, 0, false, false, &error));
    const auto afterRefusal = ValidationCache::volume(volume);
    // Before the refusal the edited result was being reused. Two different handles now show that
    // the refused edit dropped it.
    EXPECT_NE(ValidationCache::volume(volume), afterRefusal) << "a refused edit keeps no result";
}

TEST_F(ValidationReuse, AFileRewrittenBehindTheBackendsBackIsValidatedAgain) {
    struct Rewrite {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture anything. An ASSERT inside
        // one returns only from that lambda, and the test carries on to its final check.
        void (*apply)(const std::string& path, const Bytes& damaged);
    };
    const Rewrite rewrites[] = {
        {"in place, same size",
         [](const std::string& path, const Bytes& damaged) {
             // Size and inode stay the same in this case, so the change time has to move.
             untilTheFileClockMovesOn(path);
             writeInPlace(path, damaged);
         }},
        {"replaced by another file with the old modification time",
         [](const std::string& path, const Bytes& damaged) {
             struct stat old {};
             ASSERT_EQ(::stat(path.c_str(), &old), 0);
             writeFile(path + ".new", damaged);
             // utimensat() takes the access time first, then the modification time. With both
             // copied and the size equal, the replacement still differs from the old file in its
             // inode and change time.
             const struct timespec times[2] = {old.st_atim, old.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0), 0);
             ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
         }},
    };
    for (const Rewrite& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.name);
        const Bytes damaged = unlinkedNotes();
        // Starts each round from an intact volume, since the previous round left a damaged one
        // under this name.
        const QUrl volume = write("Volume.dsk", sampleOs9());
        EXPECT_EQ(listingFailure(volume), QString());
        EXPECT_EQ(listingFailure(volume), QString()); // now served from the kept result
        rewrite.apply(volume.toLocalFile().toStdString(), damaged);
        EXPECT_EQ(listingFailure(volume), "The OS-9 descriptor has invalid length or link count.");
    }
}

TEST_F(ValidationReuse, WorkingImagesKeepTheirVolumesWhileUnchanged) {
    const QUrl image = write("Working.dsk", sampleOs9());
    const auto first = Backend::discoverVolumesAtURL(image);
    ASSERT_TRUE(first.has_value());
    untilTheFileClockMovesOn(image.toLocalFile().toStdString());
    // Zeroes LSN0, which describes the volume, while the file keeps its size. Reusing the first
    // discovery would wrongly succeed.
    writeInPlace(image.toLocalFile().toStdString(), Bytes(256, 0));
    YarrowDiskImageEditorError error;
    EXPECT_FALSE(Backend::discoverVolumesAtURL(image, &error).has_value());
    EXPECT_FALSE(error.localizedDescription.isEmpty());
}

TEST_F(ValidationReuse, AFileChangedJustBeforeItWasReadIsNotKept) {
    const QUrl volume = write("Volume.dsk", sampleOs9());
    struct stat status {};
    ASSERT_EQ(::stat(volume.toLocalFile().toStdString().c_str(), &status), 0);
    const int64_t changed = int64_t(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    // Both ages are too young, and the second is one nanosecond short of the limit. With the age
    // of exactly kSettleNanoseconds tried after the loop, this fixes the boundary as inclusive.
    for (const int64_t readAfter : {int64_t(0), ValidationCache::kSettleNanoseconds - 1}) {
        // Captures by value because the cache keeps the clock after this iteration's variables are
        // gone.
        ValidationCache::setClock([=] { return changed + readAfter; });
        const auto first = ValidationCache::volume(volume);
        EXPECT_NE(ValidationCache::volume(volume), first) << readAfter;
    }
    ValidationCache::setClock([=] { return changed + ValidationCache::kSettleNanoseconds; });
    const auto settled = ValidationCache::volume(volume);
    EXPECT_EQ(ValidationCache::volume(volume), settled);
}

} // namespace
