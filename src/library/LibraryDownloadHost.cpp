/*
 * Keeps two host names for the whole process, each starting from its default when first used. One
 * mutex guards both, and readers get a copy, so a later change does not alter a string already
 * handed out.
 */
#include "library/LibraryDownloadHost.h"

#include <mutex>

namespace library {

namespace {

std::mutex& hostMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& hostValue() {
    static std::string host = defaultDownloadHost;
    return host;
}

std::string& archiveValue() {
    static std::string host = defaultArchiveHost;
    return host;
}

} // namespace

std::string downloadHost() {
    std::lock_guard lock(hostMutex());
    return hostValue();
}

void setDownloadHost(std::string host) {
    std::lock_guard lock(hostMutex());
    hostValue() = std::move(host);
}

std::string archiveHost() {
    std::lock_guard lock(hostMutex());
    return archiveValue();
}

void setArchiveHost(std::string host) {
    std::lock_guard lock(hostMutex());
    archiveValue() = std::move(host);
}

} // namespace library
