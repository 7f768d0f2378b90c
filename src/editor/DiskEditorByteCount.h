#pragma once

#include <QString>

#include <cstdint>

// A file size as the editor shows it, in decimal units as file managers count them:
// "Zero KB", "1 byte", "512 bytes", "3 KB", "1.5 MB", "2.25 GB".
QString diskEditorByteCount(std::int64_t bytes);
