#include "ui/Kit/UserMessage.h"

#include "Bridge/YarrowDiskImageEditorError.h"
#include "Model/Engine/FileError.h"
#include "Model/MIDI/TessarineMIDIError.h"

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const QString generalFailure = QStringLiteral("The operation could not be completed.");

} // namespace

QString userMessage(const FileError& error) {
    return error.description().empty() ? generalFailure : fromUtf8(error.description());
}

QString userMessage(TessarineProtocolError error) {
    switch (error) {
    case TessarineProtocolError::E_NONE:
        return QStringLiteral("No error (status 0).");
    case TessarineProtocolError::E_UNIT:
        return QStringLiteral("The drive is not available (status 240).");
    case TessarineProtocolError::E_CRC:
        return QStringLiteral("The transfer's checksum did not match (status 244).");
    }
    return generalFailure;
}

QString userMessage(const TessarineMIDIError& error) {
    return fromUtf8(error.errorDescription());
}

QString userMessage(const YarrowDiskImageEditorError& error) {
    return error.localizedDescription.isEmpty() ? generalFailure : error.localizedDescription;
}

QString userMessage(const std::exception& error) {
    const QString text = QString::fromUtf8(error.what()).trimmed();
    return text.isEmpty() ? generalFailure : text;
}
