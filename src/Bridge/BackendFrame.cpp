#include "Bridge/BackendFrame.h"

namespace yarrow {

namespace {
// Created at program start, destroyed at exit.
std::recursive_mutex theBackendMutex;
} // namespace

std::recursive_mutex& backendMutex() {
    return theBackendMutex;
}

} // namespace yarrow
