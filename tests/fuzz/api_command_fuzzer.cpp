// Fuzz target: the text command interface, TessarineHost::processTessarineAPICommand, on
// arbitrary lines.
//
// Each input is split into lines at LF (a CR before it stays part of the line); every line goes
// to a new host's command interface in order, as the guest's "ts" lines do. The host has two
// drives (drive 0 161,280 bytes, drive 1 a small image). Commands take host paths as the user
// types them, so relative paths start in a private folder, "~" is a private home folder, and the
// process is sandboxed (FuzzSandbox.h): nothing outside the fuzz workspace can be changed.
//
// A crash, sanitizer report, hang or unbounded allocation is a finding; so is a reply that is
// neither a success ("OK command successful" LF CR and the text) nor one failure line ("FAIL",
// three digits, the message, CR).

#include "FakeEnvironment.h"
#include "FuzzSandbox.h"
#include "FuzzWorkspace.h"
#include "HostSendSeeds.h"
#include "HostTestSupport.h"
#include "TessarineHost.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

using fuzzsupport::FuzzWorkspace;

namespace {

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "command interface invariant violated: %s\n", what);
    std::abort();
}

struct Stage {
    std::string drive0;
    std::string drive1;
    std::string startFolder;

    Stage() {
        const FuzzWorkspace& workspace = FuzzWorkspace::shared();
        std::vector<unsigned char> disk(VirtualDrive::hdbDOSImageSize);
        for (size_t i = 0; i < disk.size(); ++i)
            disk[i] = fuzzsupport::hostDriveByte(i);
        workspace.writeFile("drive0.dsk", disk.data(), disk.size());
        disk.resize(16 * 256);
        workspace.writeFile("drive1.dsk", disk.data(), disk.size());
        drive0 = workspace.file("drive0.dsk");
        drive1 = workspace.file("drive1.dsk");
        char* current = ::getcwd(nullptr, 0);
        startFolder = current ? current : "/";
        std::free(current);
        setenv("HOME", workspace.file("home").c_str(), 1);
    }
};

const Stage& stage() {
    static const Stage made;
    return made;
}

void checkReply(const std::string& reply) {
    const std::string_view success = "OK command successful\n\r";
    if (reply.compare(0, success.size(), success) == 0)
        return;
    const bool failure = reply.size() >= 10 && reply.compare(0, 5, "FAIL ") == 0 && std::isdigit(reply[5]) &&
                         std::isdigit(reply[6]) && std::isdigit(reply[7]) && reply[8] == ' ' &&
                         reply.back() == '\r';
    if (!failure)
        violated("a reply that is neither a success nor a failure line");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    stage();
    fuzzsupport::restrictWritesToWorkspace(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzWorkspace& workspace = FuzzWorkspace::shared();
    workspace.resetFolder("home");
    workspace.resetFolder("work");
    if (::chdir(workspace.file("work").c_str()) != 0)
        violated("cannot enter the working folder");
    struct Return {
        ~Return() {
            if (::chdir(stage().startFolder.c_str()) != 0)
                violated("cannot return to the starting folder");
        }
    } returnAfterwards;

    HostFixture fixture;
    TessarineHost& host = *fixture.host;
    host.rfmRootPath.set(workspace.file("home"));
    host.insertVirtualDisk(0, stage().drive0);
    host.insertVirtualDisk(1, stage().drive1);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string reply = host.processTessarineAPICommand(text.substr(start, end - start));
        checkReply(reply);
        fixture.env.scheduler.advance(std::chrono::milliseconds(10));
        start = end + 1;
    }
    return 0;
}
