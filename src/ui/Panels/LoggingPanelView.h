#pragma once

#include <QPointer>

#include "ui/Kit/DashboardSection.h"
#include "ui/Panels/LogViewText.h"

class HostObserver;
class TessarineSession;
class ViewContext;
class QCheckBox;
class FramePacer;
class SteadyLabel;
class StreamTextView;
class TessarineButton;

// The "Activity Log" card: Clear, Copy, the detailed-opcodes switch and the line count over a
// fixed-height log view that follows the newest line. The log arrives as appends and trims from the
// host observer; the text view and the count take them at most once a frame, and only while shown
// (a busy guest changes the log far more often than anyone can read it). Clear empties the active
// host's log, the switch sets the session's detailed logging (which both transports' hosts follow).
class LoggingPanelView final : public DashboardSection {
    Q_OBJECT
  public:
    static constexpr int logViewHeight = 128;

    explicit LoggingPanelView(const ViewContext& context, QWidget* parent = nullptr);

    StreamTextView* logView() const { return view_; }
    // Paces the view's edits; pending while the log has changed and the view not yet.
    FramePacer& edits() const { return *edits_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void logChanged();
    void showLog();
    void clearLog();
    void copyLog();

    QPointer<HostObserver> host_;
    QPointer<TessarineSession> session_;
    QCheckBox* detailed_;
    SteadyLabel* count_;
    StreamTextView* view_;
    LogViewText text_;
    FramePacer* edits_;
};
