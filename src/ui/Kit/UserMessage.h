#pragma once

#include <QString>
#include <exception>

#include "Model/Engine/TessarineProtocolError.h"

class FileError;
class TessarineMIDIError;
struct YarrowDiskImageEditorError;

// The sentence a user reads for each error type of the layers below the views. Areas with errors of
// their own add overloads next to their error types.
QString userMessage(const FileError& error);
QString userMessage(TessarineProtocolError error);
QString userMessage(const TessarineMIDIError& error);
QString userMessage(const YarrowDiskImageEditorError& error);
// Any other exception: its own text, or a general sentence when it has none.
QString userMessage(const std::exception& error);
