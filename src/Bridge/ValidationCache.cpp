/*
 * Returns validated volume files and the lists of volumes found in working images, repeating the
 * costly check only when no kept result matches the file's path and stamp. Results live in one
 * process-wide state, with a separate list for each kind and one mutex over both. The mutex is
 * held for lookups and stores but not while a file is mapped or inspected, so two threads may
 * validate the same file at once, and the later store replaces the earlier.
 */
#include "Bridge/ValidationCache.h"

#include "Bridge/BackendFailure.h"
#include "Bridge/VolumeDiscovery.h"
#include "Bridge/VolumeInspection.h"

#include <ctime>
#include <list>
#include <mutex>
#include <string>

namespace yarrow {

namespace {

// The result is shared, so dropping an entry leaves a result already handed out alive.
template <typename Result> struct Kept {
    std::string path;
    FileStamp stamp;
    std::shared_ptr<const Result> result;
};

// The most recently used result first.
template <typename Result> class KeptResults {
  public:
    // `keep` leaves at most one entry per path, so the first path match settles the search.
    std::shared_ptr<const Result> find(const std::string& path, const FileStamp& stamp) {
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->path != path)
                continue;
            if (!(entry->stamp == stamp)) {
                // The stamp differs, so the result is stale. The loop has to end here because
                // `entry` is invalid once erased.
                entries_.erase(entry);
                return nullptr;
            }
            // Splicing relinks the node without copying it and makes it the last to be dropped.
            entries_.splice(entries_.begin(), entries_, entry);
            return entries_.front().result;
        }
        return nullptr;
    }

    void keep(const std::string& path, const FileStamp& stamp, std::shared_ptr<const Result> result) {
        // Dropping the path's older entry first keeps paths unique and stops a refresh from
        // pushing out another file's result.
        forget(path);
        entries_.push_front(Kept<Result>{path, stamp, std::move(result)});
        while (entries_.size() > ValidationCache::kEntries)
            entries_.pop_back();
    }

    void forget(const std::string& path) {
        entries_.remove_if([&](const Kept<Result>& entry) { return entry.path == path; });
    }

    void clear() { entries_.clear(); }

  private:
    std::list<Kept<Result>> entries_;
};

// The lists do no locking of their own: hold `mutex` around every use of the other members.
struct State {
    std::mutex mutex;
    std::function<int64_t()> clock;
    KeptResults<Image> volumeFiles;
    KeptResults<std::vector<Volume>> workingImages;
};

State& state() {
    static State shared;
    return shared;
}

// Takes the mutex itself, which is not recursive, so it must be called without the lock held. A
// clock that was set runs under the lock and must not call back into the cache.
int64_t now() {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().clock)
            return state().clock();
    }
    struct timespec time {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Both times must lie at least 0.1 s before the read. With `readAt` at 5.00 s, a file changed at
// 4.90 s is settled and one changed at 4.95 s is not.
bool settled(const FileStamp& stamp, int64_t readAt) {
    const int64_t latest = readAt - ValidationCache::kSettleNanoseconds;
    return stamp.modified <= latest && stamp.changed <= latest;
}

std::string key(const QUrl& url) {
    return url.toLocalFile().toStdString();
}

} // namespace

StampedBytes ValidationCache::load(const QUrl& url) {
    StampedBytes file;
    // Taken before the stamp, so by the real clock a change that falls between the two is too
    // recent to count as settled.
    file.readAt = now();
    file.bytes = yarrow::load(url, &file.stamp);
    return file;
}

std::shared_ptr<const Image> ValidationCache::volume(const QUrl& url) {
    // Without a stamp the lookup is skipped, and the mapping below reports why the file is
    // refused.
    if (const std::optional<FileStamp> stamp = currentStamp(url)) {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (auto kept = state().volumeFiles.find(key(url), *stamp))
            return kept;
    }
    // Mapped, not read: validation looks at the descriptors, bitmaps and folders only, and only
    // those sectors are read from the file.
    FileStamp stamp;
    const int64_t readAt = now();
    // Kept under the stamp taken with this mapping, not the one looked up above, since the file
    // may have changed in between.
    auto image = std::make_shared<Image>(inspectBytes(mapPrivately(url, &stamp)));
    image->bytes = VolumeBytes(); // released: reads go to the file
    if (settled(stamp, readAt)) {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().volumeFiles.keep(key(url), stamp, image);
    }
    return image;
}

Image ValidationCache::editable(const QUrl& url) {
    FileStamp stamp;
    VolumeBytes bytes = mapPrivately(url, &stamp);
    std::shared_ptr<const Image> kept;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // The file is mapped first and looked up by that mapping's stamp, so the kept result is
        // matched to the bytes it will be joined with.
        kept = state().volumeFiles.find(key(url), stamp);
    }
    if (!kept || kept->fileSize != bytes.size())
        return inspectBytes(std::move(bytes));
    // The kept image holds no bytes, so this copies only what validation found, and the caller can
    // change its copy without touching the shared one.
    Image image = *kept;
    image.bytes = std::move(bytes);
    return image;
}

std::vector<Volume> ValidationCache::volumes(const QUrl& url) {
    if (const std::optional<FileStamp> stamp = currentStamp(url)) {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (auto kept = state().workingImages.find(key(url), *stamp))
            return *kept;
    }
    // Mapped, not read: discovery looks at the volumes' structures only.
    FileStamp stamp;
    const int64_t readAt = now();
    const VolumeBytes image = mapPrivately(url, &stamp);
    // Checked only on this path; the overloads given bytes go straight to discovery.
    if (!isRawContainer(image))
        fail("The editor supports raw floppy and hard-drive images; other containers are preserved without "
             "conversion.");
    return volumes(url, image, stamp, readAt);
}

std::vector<Volume> ValidationCache::volumes(const QUrl& url, const StampedBytes& image) {
    return volumes(url, image.bytes, image.stamp, image.readAt);
}

// The other two overloads end here. The caller gets a copy of the list, so changing it leaves the
// kept one intact.
std::vector<Volume> ValidationCache::volumes(const QUrl& url, std::span<const uint8_t> bytes,
                                             const FileStamp& stamp, int64_t readAt) {
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (auto kept = state().workingImages.find(key(url), stamp))
            return *kept;
    }
    auto found = std::make_shared<const std::vector<Volume>>(discover(bytes));
    if (settled(stamp, readAt)) {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().workingImages.keep(key(url), stamp, found);
    }
    return *found;
}

void ValidationCache::keepEdited(const QUrl& url, const FileStamp& stamp, Image image) {
    image.bytes = VolumeBytes(); // released: reads go to the file
    auto kept = std::make_shared<const Image>(std::move(image));
    std::lock_guard<std::mutex> lock(state().mutex);
    state().volumeFiles.keep(key(url), stamp, std::move(kept));
}

// Clears the path from both lists, whichever kind of file it is; a path with nothing kept is no
// error.
void ValidationCache::forget(const QUrl& url) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().volumeFiles.forget(key(url));
    state().workingImages.forget(key(url));
}

void ValidationCache::setClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().clock = std::move(clock);
}

// A clock that was set stays in place.
void ValidationCache::clear() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().volumeFiles.clear();
    state().workingImages.clear();
}

} // namespace yarrow
