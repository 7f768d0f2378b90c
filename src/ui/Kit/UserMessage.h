#pragma once

#include <QString>
#include <exception>

#include "Model/Engine/TessarineProtocolError.h"
#include "platform/UserMessage.h"

class TessarineMIDIError;

// The sentence a user reads for each error type of the layers below the views. Areas with errors of
// their own add overloads next to their error types.
QString userMessage(TessarineProtocolError error);
QString userMessage(const TessarineMIDIError& error);
