/*
 * Turns the loading setup of a release from JSON into a value and back, and words parts of it for
 * the user. `decode` reads the fixed fields one by one and keeps the free-form parts as JSON, so
 * `controlDescription` looks up a control in them at the time of the call. `encode` writes the
 * keys that `decode` reads, so the two must change together.
 */
#include "library/SoftwareLibrarySetup.h"

#include "library/JsonTextWriter.h"
#include "library/RecordReader.h"

#include <QString>

namespace library {

namespace {

// Upper-cases the first letter of each word and lower-cases the others; words are separated by
// white space.
std::string capitalized(const std::string& text) {
    // White space is kept as it is and a hyphen does not start a word: "LEFT d-pad" becomes "Left
    // D-pad".
    QString words = QString::fromStdString(text);
    bool wordStart = true;
    for (auto& character : words) {
        if (character.isSpace()) {
            wordStart = true;
            continue;
        }
        character = wordStart ? character.toUpper() : character.toLower();
        wordStart = false;
    }
    return words.toStdString();
}

} // namespace

// A status without a label of its own is returned unchanged, so a new value still shows as text.
std::string SoftwareLibrarySetup::statusLabel() const {
    if (status == "source-ready")
        return "Archive-assisted loading";
    if (status == "inferred-ready")
        return "Inferred loading instructions";
    if (status == "spot-checked")
        return "Yarrow Rozo spot-checked";
    if (status == "manual-setup")
        return "Manual setup";
    return status;
}

std::string SoftwareLibrarySetup::controlDescription(const std::string& name,
                                                     const std::string& source) const {
    const LibraryJSON& entry = controls()[name];
    // A control given as plain text is already the whole description: it is returned as written,
    // without `name` or `source`.
    if (auto text = entry.string())
        return *text;
    const std::string controlName = capitalized(name);
    // An entry without a text under "suggested_input" counts as an empty suggestion and ends at
    // the last sentence. With the name "left", "gamepad" and the source "the author", the result
    // is "Left joystick: controller input suggested by the author."
    const auto suggested = entry["suggested_input"].string().value_or("");
    if (suggested == "keyboard-joystick")
        return controlName + " joystick: keyboard control suggested by " + source + ".";
    if (suggested == "mouse-joystick")
        return controlName + " joystick: mouse control suggested by " + source + ".";
    if (suggested == "gamepad" || suggested == "joystick")
        return controlName + " joystick: controller input suggested by " + source + ".";
    return controlName + " input is noted by " + source + "; check the available instructions.";
}

SoftwareLibrarySetup SoftwareLibrarySetup::decode(const LibraryJSON& value, const std::string& path) {
    RecordReader r(value, path);
    SoftwareLibrarySetup setup;
    setup.status = r.text("status");
    setup.command = r.optionalText("command");
    setup.instructions = r.text("instructions");
    setup.configuration = r.any("configuration");
    setup.selectedMembers = r.any("selectedMembers");
    const auto& reasons = r.array("reasons");
    setup.reasons.reserve(reasons.size());
    // The index goes into the path, so a problem with the second reason is reported at the path of
    // "reasons" followed by "[1]".
    for (std::size_t i = 0; i < reasons.size(); ++i)
        setup.reasons.push_back(
            RecordReader::textValue(reasons[i], r.pathOf("reasons") + "[" + std::to_string(i) + "]"));
    setup.validation = r.any("validation");
    return setup;
}

void SoftwareLibrarySetup::encode(JsonTextWriter& w) const {
    w.beginObject();
    w.member("status", status);
    w.member("command", command);
    w.member("instructions", instructions);
    w.member("configuration", configuration);
    w.member("selectedMembers", selectedMembers);
    w.key("reasons");
    w.beginArray();
    for (const auto& reason : reasons)
        w.text(reason);
    w.endArray();
    w.member("validation", validation);
    w.endObject();
}

} // namespace library
