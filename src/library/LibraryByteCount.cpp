/*
 * Formats byte counts as text in the style of the default QLocale.
 */
#include "library/LibraryByteCount.h"

#include <QLocale>

namespace library {

std::string fileSizeText(std::int64_t bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat).toStdString();
}

} // namespace library
