#include "library/ManualPdfReaderChild.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "library/SoftwareLibraryManualFailure.h"

namespace library {

namespace {

void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

// This program's environment, with the reader told to draw offscreen: it needs no display.
std::vector<QByteArray> offscreenEnvironment() {
    const QByteArray platform("QT_QPA_PLATFORM=");
    std::vector<QByteArray> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!QByteArray(*entry).startsWith(platform)) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(platform + "offscreen");
    return environment;
}

// The pointers execve() takes: one per string, then a null one. They point into `strings`.
std::vector<char*> pointersTo(std::vector<QByteArray>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (QByteArray& string : strings) {
        pointers.push_back(string.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

PdfReaderChild::PdfReaderChild(const QString& program, const QStringList& arguments,
                               const PdfReaderLimits& limits) {
    using Failure = SoftwareLibraryManualFailure;
    // Everything the child uses is made here: between vfork and exec it shares this program's memory,
    // so it only makes system calls.
    std::vector<QByteArray> argumentStrings{QFile::encodeName(program)};
    for (const QString& argument : arguments) {
        argumentStrings.push_back(QFile::encodeName(argument));
    }
    std::vector<QByteArray> environmentStrings = offscreenEnvironment();
    const std::vector<char*> argumentPointers = pointersTo(argumentStrings);
    const std::vector<char*> environmentPointers = pointersTo(environmentStrings);
    char* const* const childArguments = argumentPointers.data();
    char* const* const childEnvironment = environmentPointers.data();
    const rlimit memoryLimit{limits.memoryBytes, limits.memoryBytes};
    const rlimit fileLimit{limits.fileBytes, limits.fileBytes};
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto closeAll = [&] {
        for (int* descriptor : {&nothing, &toChild[0], &toChild[1], &fromChild[0], &fromChild[1]}) {
            closeDescriptor(*descriptor);
        }
    };
    if (nothing < 0 || ::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        closeAll();
        throw Failure(Failure::Kind::response);
    }
    sigset_t every;
    sigset_t previous;
    ::sigfillset(&every);
    ::pthread_sigmask(SIG_SETMASK, &every, &previous);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        // A file that makes the PDF library take memory without end ends the reader, not this program.
        if (::setrlimit(RLIMIT_AS, &memoryLimit) != 0 || ::setrlimit(RLIMIT_FSIZE, &fileLimit) != 0 ||
            ::dup2(toChild[0], STDIN_FILENO) < 0 || ::dup2(fromChild[1], STDOUT_FILENO) < 0 ||
            ::dup2(nothing, STDERR_FILENO) < 0) {
            ::_exit(3);
        }
        // Nothing else of this program's (sockets, files, other children's pipes) goes with it.
        ::close_range(3, ~0U, 0);
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::execve(childArguments[0], childArguments, childEnvironment);
        ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    closeDescriptor(nothing);
    closeDescriptor(toChild[0]);
    closeDescriptor(fromChild[1]);
    if (pid < 0) {
        closeAll();
        throw Failure(Failure::Kind::response);
    }
    pid_ = pid;
    input_ = toChild[1];
    output_ = fromChild[0];
    // Not reaped yet, so the id is still this child's. (The C library's pidfd_open() is declared
    // without C linkage in its header, so the system call is made directly.)
    ended_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (ended_ < 0) {
        stop();
        throw Failure(Failure::Kind::response);
    }
}

PdfReaderChild::~PdfReaderChild() {
    stop();
}

void PdfReaderChild::closeInput() {
    closeDescriptor(input_);
}

bool PdfReaderChild::exitedWell() {
    if (!reaped_) {
        while (::waitpid(pid_, &status_, 0) < 0) {
            if (errno != EINTR) {
                status_ = -1;
                break;
            }
        }
        reaped_ = true;
        closeDescriptor(ended_);
    }
    return status_ != -1 && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

void PdfReaderChild::stop() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
    }
    closeDescriptor(input_);
    closeDescriptor(output_);
    exitedWell();
}

} // namespace library
