#include "common/ChildProgram.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/FileFailure.h"

namespace common {

namespace {

std::atomic<bool> useProcessDescriptor{true};
std::atomic<bool> useCloseRange{true};

void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

// The pointers execve() takes: one per string, then a null one. They point into `strings`.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& string : strings) {
        pointers.push_back(string.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// One past the highest descriptor this program may have open.
int descriptorCeiling() {
    rlimit open{};
    if (::getrlimit(RLIMIT_NOFILE, &open) != 0 || open.rlim_cur == RLIM_INFINITY ||
        open.rlim_cur > 1U << 20) {
        return 1 << 20;
    }
    return static_cast<int>(open.rlim_cur);
}

// What the child needs between vfork and exec, made beforehand: it shares this program's memory
// there, so it only makes system calls. What it writes back (why it could not run) is read once it
// has execed or ended.
struct ChildSetup {
    char* const* arguments = nullptr;
    char* const* environment = nullptr;
    bool limitMemory = false;
    bool limitFiles = false;
    rlimit memoryLimit{};
    rlimit fileLimit{};
    bool closeByRange = true;
    int ceiling = 0;
    int input = -1;
    int output = -1;
    int errors = -1;
    sigset_t previous{};
    int startError = 0;
    volatile int childError = 0;
    volatile bool rangeRefused = false;
};

[[noreturn]] __attribute__((noinline)) void becomeChild(ChildSetup& setup) {
    // A program that takes memory without end ends itself, not this program.
    if ((setup.limitMemory && ::setrlimit(RLIMIT_AS, &setup.memoryLimit) != 0) ||
        (setup.limitFiles && ::setrlimit(RLIMIT_FSIZE, &setup.fileLimit) != 0) ||
        ::dup2(setup.input, STDIN_FILENO) < 0 || ::dup2(setup.output, STDOUT_FILENO) < 0 ||
        ::dup2(setup.errors, STDERR_FILENO) < 0) {
        setup.childError = errno;
        ::_exit(127);
    }
    // Nothing else of this program's (sockets, files, other children's pipes) goes with it.
    if (!setup.closeByRange || ::close_range(3, ~0U, 0) != 0) {
        setup.rangeRefused = setup.closeByRange;
        for (int descriptor = 3; descriptor < setup.ceiling; ++descriptor) {
            ::close(descriptor);
        }
    }
    // This program ignores SIGPIPE; the child writes to pipes as any program does. (vfork shares the
    // memory, not the signal dispositions.)
    ::signal(SIGPIPE, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &setup.previous, nullptr);
    ::execve(setup.arguments[0], setup.arguments, setup.environment);
    setup.childError = errno;
    ::_exit(127);
}

// Starts the child with every signal blocked until it execs, so no handler of this program runs in
// it; answers its id, or -1 with setup.startError.
__attribute__((noinline)) pid_t startChild(ChildSetup& setup) {
    sigset_t every;
    ::sigfillset(&every);
    ::pthread_sigmask(SIG_SETMASK, &every, &setup.previous);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        becomeChild(setup);
    }
    setup.startError = pid < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &setup.previous, nullptr);
    return pid;
}

} // namespace

ChildProgram::SystemFeatures ChildProgram::systemFeatures() {
    return {useProcessDescriptor.load(), useCloseRange.load()};
}

void ChildProgram::setSystemFeatures(SystemFeatures features) {
    useProcessDescriptor = features.processDescriptor;
    useCloseRange = features.closeRange;
}

ChildProgram::ChildProgram(const Options& options) {
    std::vector<std::string> argumentStrings{options.program};
    argumentStrings.insert(argumentStrings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environmentStrings = options.environment.value_or(std::vector<std::string>{});
    const std::vector<char*> argumentPointers = pointersTo(argumentStrings);
    const std::vector<char*> environmentPointers = pointersTo(environmentStrings);
    ChildSetup setup{};
    setup.arguments = argumentPointers.data();
    setup.environment = options.environment ? environmentPointers.data() : environ;
    setup.limitMemory = options.memoryBytes.has_value();
    setup.limitFiles = options.fileBytes.has_value();
    setup.memoryLimit = {options.memoryBytes.value_or(0), options.memoryBytes.value_or(0)};
    setup.fileLimit = {options.fileBytes.value_or(0), options.fileBytes.value_or(0)};
    setup.closeByRange = useCloseRange.load();
    setup.ceiling = descriptorCeiling();
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    int errorsFromChild[2] = {-1, -1};
    int nothing = options.keepErrors ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto closeAll = [&] {
        for (int* descriptor : {&nothing, &toChild[0], &toChild[1], &fromChild[0], &fromChild[1],
                                &errorsFromChild[0], &errorsFromChild[1]}) {
            closeDescriptor(*descriptor);
        }
    };
    if ((!options.keepErrors && nothing < 0) || ::pipe2(toChild, O_CLOEXEC) != 0 ||
        ::pipe2(fromChild, O_CLOEXEC) != 0 ||
        (options.keepErrors && ::pipe2(errorsFromChild, O_CLOEXEC) != 0)) {
        const int error = errno;
        closeAll();
        throw FileFailure(FileFailure::Kind::system, options.program, error);
    }
    setup.input = toChild[0];
    setup.output = fromChild[1];
    setup.errors = options.keepErrors ? errorsFromChild[1] : nothing;
    const pid_t pid = startChild(setup);
    const int startError = pid < 0 ? setup.startError : setup.childError;
    if (setup.rangeRefused) {
        useCloseRange = false;
    }
    closeDescriptor(nothing);
    closeDescriptor(toChild[0]);
    closeDescriptor(fromChild[1]);
    closeDescriptor(errorsFromChild[1]);
    if (pid < 0 || startError != 0) {
        if (pid > 0) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        closeAll();
        throw FileFailure(FileFailure::Kind::system, options.program, startError);
    }
    pid_ = pid;
    input_ = toChild[1];
    output_ = fromChild[0];
    errors_ = errorsFromChild[0];
    // Not reaped yet, so the id is still this child's. (The C library's pidfd_open() is declared
    // without C linkage in its header, so the system call is made directly.) Without a descriptor
    // the program's end is asked for instead.
    if (useProcessDescriptor) {
        ended_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (ended_ < 0 && errno == ENOSYS) {
            useProcessDescriptor = false;
        }
    }
}

ChildProgram::~ChildProgram() {
    stop();
}

void ChildProgram::closeInput() {
    closeDescriptor(input_);
}

void ChildProgram::closeOutput() {
    closeDescriptor(output_);
}

void ChildProgram::closeErrors() {
    closeDescriptor(errors_);
}

bool ChildProgram::hasEnded() {
    const std::lock_guard lock(reaping_);
    if (reaped_) {
        return true;
    }
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return true; // not this program's child any more: nothing to wait for
        }
    }
    return info.si_pid != 0;
}

int ChildProgram::wait() {
    {
        const std::lock_guard lock(reaping_);
        if (reaped_) {
            return status_;
        }
    }
    // Waits without reaping, so that kill() meanwhile still signals this program and nothing else.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    const std::lock_guard lock(reaping_);
    while (::waitpid(pid_, &status_, 0) < 0) {
        if (errno != EINTR) {
            status_ = -1;
            break;
        }
    }
    reaped_ = true;
    closeDescriptor(ended_);
    return status_;
}

bool ChildProgram::exitedWell() {
    const int status = wait();
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ChildProgram::kill() {
    const std::lock_guard lock(reaping_);
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
}

void ChildProgram::stop() {
    kill();
    closeInput();
    closeOutput();
    closeErrors();
    wait();
}

} // namespace common
