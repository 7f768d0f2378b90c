// Fuzz target: the text command interface, TextCommandInterpreter::processTessarineAPICommand, on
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
#include "FuzzHostStage.h"
#include "FuzzSandbox.h"
#include "FuzzWorkspace.h"
#include "HostTestSupport.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/Engine/TessarineHost.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

using fuzzsupport::FuzzWorkspace;

namespace {

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "command interface invariant violated: %s\n", what);
    std::abort();
}

const fuzzsupport::FuzzHostStage& stage() {
    return fuzzsupport::FuzzHostStage::shared("home");
}

void checkReply(const std::string& reply) {
    const std::string_view success = "OK command successful\n\r";
    if (reply.compare(0, success.size(), success) == 0)
        return;
    auto digit = [&reply](std::size_t at) {
        return std::isdigit(static_cast<unsigned char>(reply[at])) != 0;
    };
    const bool failure = reply.size() >= 10 && reply.compare(0, 5, "FAIL ") == 0 && digit(5) && digit(6) &&
                         digit(7) && reply[8] == ' ' && reply.back() == '\r';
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
    const fuzzsupport::FuzzHostStage::InFolder inWork(stage(), "work");

    HostFixture fixture;
    TessarineHost& host = *fixture.host;
    host.setRFMRootPath(workspace.file("home"));
    stage().mountDrives(fixture);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string reply =
            host.textCommands().processTessarineAPICommand(text.substr(start, end - start));
        checkReply(reply);
        fixture.env.scheduler.advance(std::chrono::milliseconds(10));
        start = end + 1;
    }
    return 0;
}
