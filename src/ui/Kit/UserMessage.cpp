/*
 * Turns protocol and MIDI errors into the sentence shown to the user.
 */
#include "ui/Kit/UserMessage.h"

#include "Model/MIDI/TessarineMIDIError.h"

namespace {

// Passes the length along, so the text does not end at an embedded null character.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

using platform::generalFailure;

} // namespace

QString userMessage(TessarineProtocolError error) {
    switch (error) {
    case TessarineProtocolError::E_NONE:
        return QStringLiteral("No error (status 0).");
    case TessarineProtocolError::E_UNIT:
        return QStringLiteral("The drive is not available (status 240).");
    case TessarineProtocolError::E_CRC:
        return QStringLiteral("The transfer's checksum did not match (status 244).");
    }
    // A status without a sentence of its own gets the general text instead of an empty one.
    return generalFailure;
}

QString userMessage(const TessarineMIDIError& error) {
    return fromUtf8(error.errorDescription());
}
