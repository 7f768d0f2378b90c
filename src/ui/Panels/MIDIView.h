#pragma once

#include <QPointer>
#include <vector>

#include "ui/Kit/DashboardSection.h"

class CardFrame;
class DashboardMetricBadge;
class ErrorBox;
class HostObserver;
class TessarineSession;
class ViewContext;
class QVBoxLayout;
class StatusPill;

// The MIDI status card: state pill and "Stop MIDI", seven badges, the last error and the backend's
// status lines.
class MIDIView final : public DashboardSection {
    Q_OBJECT
  public:
    explicit MIDIView(const ViewContext& context, QWidget* parent = nullptr);

  private:
    void refresh();
    void stopMIDI();

    QPointer<HostObserver> host_;
    QPointer<TessarineSession> session_;
    StatusPill* pill_;
    std::vector<DashboardMetricBadge*> badges_;
    ErrorBox* error_;
    CardFrame* statusLines_;
    QVBoxLayout* statusLinesLayout_;
    std::vector<std::string> shownLines_;
};
