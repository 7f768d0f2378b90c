// The text command interface: the entry for "ts" lines, the top level of the command tree and
// the configuration shown to the guest. Each command family lives in a file of its own
// (TextCommandInterpreter+Config.cpp, TextCommandInterpreter+Disk.cpp, ...) and is reached by one
// route here.
#include "Model/Commands/TextCommandInterpreter.h"

#include "Model/Commands/TessarineAPICommandTree.h"
#include "Model/Commands/TextCommandHost.h"

TextCommandInterpreter::TextCommandInterpreter(std::unique_ptr<TextCommandHost> host)
    : host_(std::move(host)) {
    restoreSavedConfig();
}

TextCommandInterpreter::~TextCommandInterpreter() = default;

void TextCommandInterpreter::runTessarineAPICommand(std::string_view line,
                                                    std::function<void(std::string)> answer) {
    auto words = TessarineAPI::splitWords(line);
    // The caller has already recognised the first word as "ts".
    TessarineAPIWords arguments(words);
    if (!arguments.empty()) {
        arguments = arguments.subspan(1);
    }
    parseTessarineAPI(arguments).answerWhenDone(
        [answer = std::move(answer)](const TessarineAPIResult& result) { answer(result.rendered()); });
}

std::string TextCommandInterpreter::processTessarineAPICommand(std::string_view line) {
    // A reply that comes later goes into the shared text after this has returned.
    auto reply = std::make_shared<std::string>();
    runTessarineAPICommand(line, [reply](std::string text) { *reply = std::move(text); });
    return *reply;
}

TessarineAPIResult TextCommandInterpreter::parseTessarineAPI(TessarineAPIWords words) {
    // A family without a route answers "not implemented yet" until its parser is added here.
    const TessarineAPIRoute routes[] = {
        {"client", [this](TessarineAPIWords rest) { return parseClientCommand(rest); }},
        {"config", [this](TessarineAPIWords rest) { return parseConfigCommand(rest); }},
        {"disk", [this](TessarineAPIWords rest) { return parseDiskCommand(rest); }},
        {"instance", [this](TessarineAPIWords rest) { return parseInstanceCommand(rest); }},
        {"log", [this](TessarineAPIWords rest) { return parseLogCommand(rest); }},
        {"midi", [this](TessarineAPIWords rest) { return parseMIDICommand(rest); }},
        {"net", [this](TessarineAPIWords rest) { return parseNetCommand(rest); }},
        {"port", [this](TessarineAPIWords rest) { return parsePortCommand(rest); }},
        {"server", [this](TessarineAPIWords rest) { return parseServerCommand(rest); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::ts, routes);
}

std::map<std::string, std::string> TextCommandInterpreter::currentTessarineAPIConfig() const {
    std::map<std::string, std::string> config{
        {"CMDCols", "80"},
        {"DeviceType", "tavro"},
        {"DetailedOpcodeLogging", host_->detailedOpcodeLogging() ? "true" : "false"},
        {"HostCapabilityByte", "255"},
        {"MountedDrives", std::to_string(host_->virtualDrives().size())},
        {"ProtectedMode", "false"},
    };
    // Items the guest set replace built-in items of exactly the same key.
    for (const auto& [key, value] : tessarineAPIConfig_) {
        config[key] = value;
    }
    return config;
}
