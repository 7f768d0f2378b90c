#include "ui/MainWindow/StatusStripPresenter.h"

namespace StatusStripPresenter {

QString diskCountText(qsizetype mountedDrives) {
    return QString::number(mountedDrives) + QStringLiteral(" of 4 disks inserted");
}

QString countersText(qint64 readCount, qint64 writeCount) {
    return QStringLiteral("Read ") + QString::number(readCount) + QStringLiteral(" · Written ") +
           QString::number(writeCount);
}

std::optional<QString> diskErrorText(std::uint8_t lastError) {
    if (lastError == 0) {
        return std::nullopt;
    }
    return QStringLiteral("Last disk error: ") + QString::number(lastError);
}

} // namespace StatusStripPresenter
