#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Wording of the root view's status strip and disk error banner.
namespace StatusStripPresenter {

// "2 of 4 disks inserted".
QString diskCountText(qsizetype mountedDrives);
// "Read 7 · Written 0".
QString countersText(qint64 readCount, qint64 writeCount);
// "Last disk error: 244"; none while the last error is 0 (the banner is hidden).
std::optional<QString> diskErrorText(std::uint8_t lastError);

} // namespace StatusStripPresenter
