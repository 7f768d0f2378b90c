#include "ui/Panels/LogViewText.h"

#include <algorithm>
#include <utility>

#include "ui/Panels/StatisticsPresenter.h"

namespace {

// Whether `before` followed by `after` joins a line across the boundary (it is counted in both).
bool joinsLine(QStringView before, QStringView after) {
    return !before.isEmpty() && !after.isEmpty() && before.back() != QLatin1Char('\n') &&
           after.front() != QLatin1Char('\n');
}

} // namespace

LogViewText::LogViewText(QString marker) : marker_(std::move(marker)) {}

void LogViewText::reset(const QString& text) {
    text_ = text;
    lines_ = statisticsPresenter::logLineCount(text);
    resetPending_ = true;
}

void LogViewText::append(const QString& text) {
    lines_ += statisticsPresenter::logLineCount(text) - (joinsLine(text_, text) ? 1 : 0);
    text_ += text;
}

void LogViewText::replaceFront(qsizetype count) {
    count = std::clamp<qsizetype>(count, 0, text_.size());
    const QStringView cut = QStringView(text_).left(count);
    const QStringView rest = QStringView(text_).mid(count);
    const int restLines = lines_ - statisticsPresenter::logLineCount(cut) + (joinsLine(cut, rest) ? 1 : 0);
    lines_ = statisticsPresenter::logLineCount(marker_) + restLines - (joinsLine(marker_, rest) ? 1 : 0);

    // The cut takes the marker put since the last edit (if any), then the front of the copy, then
    // the front of what was appended since.
    const qsizetype putMarker = markerPut_ ? marker_.size() : 0;
    if (count < putMarker) {
        resetPending_ = true;
    } else {
        removed_ = std::min(copyLength_, removed_ + (count - putMarker));
    }
    markerPut_ = true;
    text_.replace(0, count, marker_);
}

bool LogViewText::hasEdit() const {
    return resetPending_ || markerPut_ || removed_ > 0 || text_.size() != copyLength_;
}

LogViewText::Edit LogViewText::takeEdit() {
    Edit edit;
    if (resetPending_ || (markerPut_ && removed_ >= copyLength_)) {
        // Nothing of the copy survives: one new text costs less than a removal and an insertion.
        edit.reset = text_;
    } else {
        edit.removed = removed_;
        edit.marker = markerPut_;
        const qsizetype kept = (markerPut_ ? marker_.size() : 0) + copyLength_ - removed_;
        edit.appended = text_.mid(kept);
    }
    copyLength_ = text_.size();
    removed_ = 0;
    markerPut_ = false;
    resetPending_ = false;
    return edit;
}
