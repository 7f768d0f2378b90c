// Fuzz target: the files of the user's own folder that the program reads back: the profiles file,
// the recovery acknowledgements file and the user-defaults (preferences) file.
//
// The first byte of an input chooses the file (modulo 3); the rest is its content.
// - Profiles file: read as the profile store loads it (schema version, decoding, validation).
//   A state that passes is encoded again and must decode to an equal state that still passes.
// - Acknowledgements file: written to the workspace and read (acknowledgedIn). When it reads, a
//   recovery folder holding the first acknowledged batch and one other is made, the record is
//   rewritten (acknowledgeIn) and read again: it must then hold exactly the acknowledged batch.
// - Preferences file: written as the INI file of a UserDefaults store and read through every
//   accessor the program uses (its own keys, the printer's and the update service's settings).
//   A text read from it is stored again and must read back unchanged from a new store.
// Checked for every input: no crash, sanitizer report, hang or unbounded allocation; each reader
// refuses only with its own error type.

#include "Drivers/UserDefaults.h"
#include "FuzzWorkspace.h"
#include "Model/Engine/FileError.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "profiles/ProfileCoding.h"
#include "profiles/ProfileValidation.h"
#include "profiles/TessarineProfileStoreError.h"
#include "profiles/TessarineRecoveryAcknowledgements.h"
#include "updates/AppUpdatePreferences.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

using fuzzsupport::FuzzWorkspace;

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "user file invariant violated: %s\n", what);
    std::abort();
}

QString workspaceFile(const char* name) {
    return QString::fromStdString(FuzzWorkspace::shared().file(name));
}

bool passes(const TessarineProfileState& state) {
    try {
        profileValidation::validate(state);
        return true;
    } catch (const TessarineProfileStoreError&) {
        return false;
    }
}

void profilesFile(const QByteArray& bytes) {
    TessarineProfileState state;
    try {
        if (profileCoding::decodeVersion(bytes) != 1) {
            return;
        }
        state = profileCoding::decode(bytes);
    } catch (const profileCoding::DecodingError&) {
        return;
    }
    if (!passes(state)) {
        return;
    }
    state.activeProfile();
    TessarineProfileState again;
    try {
        again = profileCoding::decode(profileCoding::encode(state));
    } catch (const profileCoding::DecodingError&) {
        violated("an encoded profile state does not decode");
    }
    if (!(again == state) || !passes(again)) {
        violated("a profile state does not survive encoding");
    }
}

void acknowledgementsFile(const uint8_t* data, size_t size) {
    FuzzWorkspace& workspace = FuzzWorkspace::shared();
    workspace.writeFile("acknowledged.json", data, size);
    const QString file = workspaceFile("acknowledged.json");
    TessarineRecoveryAcknowledgements::Names names;
    try {
        names = TessarineRecoveryAcknowledgements::acknowledgedIn(file);
    } catch (const FileError&) {
        return;
    }
    if (names.isEmpty()) {
        return;
    }
    // One batch that was acknowledged and one that was not, each holding a file.
    workspace.resetFolder("Recovery");
    const QString root = workspaceFile("Recovery");
    const QString kept = *names.begin();
    const QString other = QStringLiteral("00000000-0000-0000-0000-00000000000A");
    for (const QString& batch : {kept, other}) {
        if (batch == other && names.contains(other)) {
            continue;
        }
        QDir(root).mkpath(batch);
        QFile copy(root + u'/' + batch + QStringLiteral("/drive0.dsk"));
        if (!copy.open(QIODevice::WriteOnly)) {
            violated("the recovery folder cannot be made");
        }
    }
    try {
        TessarineRecoveryAcknowledgements::acknowledgeIn(root, file, {});
        const auto after = TessarineRecoveryAcknowledgements::acknowledgedIn(file);
        if (after != TessarineRecoveryAcknowledgements::Names{kept}) {
            violated("rewriting the record changed the acknowledged batches");
        }
    } catch (const FileError&) {
        violated("a record that read cannot be rewritten and read again");
    }
}

void preferencesFile(const uint8_t* data, size_t size) {
    // A new file name each time: QSettings keeps the files it read in a cache of its own.
    static unsigned long count = 0;
    const std::string name = "preferences-" + std::to_string(++count) + ".conf";
    FuzzWorkspace& workspace = FuzzWorkspace::shared();
    workspace.writeFile(name, data, size);
    const QString path = QString::fromStdString(workspace.file(name));
    std::string text;
    {
        auto defaults = std::make_shared<UserDefaults>(path);
        defaults->appearance();
        defaults->uiTextScale();
        defaults->tessarinePresentation();
        defaults->tessarineShowClickableAreas();
        text = defaults->midiPreferredOutputName().toStdString();
        using Keys = TessarinePrinterOutputSettings::Keys;
        TessarinePrinterOutputSettings::fromUserDefaults(*defaults, "/home/user/Documents");
        for (const char* key : {Keys::saveToFolder, Keys::folderPath, Keys::sendToPrinter, Keys::printerName,
                                Keys::format, UserDefaults::uiTextScaleKey}) {
            defaults->boolValue(key);
            defaults->doubleValue(key);
            if (auto value = defaults->stringValue(key); value && value->size() > text.size()) {
                text = *value;
            }
        }
        AppUpdatePreferences preferences(defaults);
        preferences.installationID();
        defaults->setString(Keys::printerName, text);
    }
    const UserDefaults reread(path);
    if (reread.stringValue(TessarinePrinterOutputSettings::Keys::printerName) != text) {
        violated("a stored text reads back changed");
    }
    QFile::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t* content = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 3) {
    case 0:
        profilesFile(QByteArray(reinterpret_cast<const char*>(content), static_cast<qsizetype>(length)));
        break;
    case 1:
        acknowledgementsFile(content, length);
        break;
    default:
        preferencesFile(content, length);
        break;
    }
    return 0;
}
