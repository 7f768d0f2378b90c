#pragma once

#include <QPointer>

#include "ui/Kit/DashboardSection.h"

class HostObserver;
class TessarineSession;
class ViewContext;
class QCheckBox;
class QLabel;
class RepaintPacer;
class StreamTextView;
class TessarineButton;
class TessarineDocument;

// The "Activity Log" card: Clear, Copy, the detailed-opcodes switch and the line count over a
// fixed-height log view that follows the newest line. The log arrives as appends and trims from the
// host observer; Clear empties the active host's log, the switch sets the document's flag (which
// both transports' hosts follow).
class LoggingPanelView final : public DashboardSection {
    Q_OBJECT
  public:
    static constexpr int logViewHeight = 128;

    explicit LoggingPanelView(const ViewContext& context, QWidget* parent = nullptr);

    StreamTextView* logView() const { return view_; }
    const RepaintPacer& repaints() const { return *repaints_; }

  private:
    void updateCount();
    void clearLog();
    void copyLog();

    QPointer<HostObserver> host_;
    QPointer<TessarineSession> session_;
    QPointer<TessarineDocument> document_;
    QCheckBox* detailed_;
    QLabel* count_;
    StreamTextView* view_;
    // A busy log is drawn at a steady rate, not once per loop turn.
    RepaintPacer* repaints_;
};
