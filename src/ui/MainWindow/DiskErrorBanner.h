#pragma once

#include <QWidget>

class QLabel;
class TessarineSession;
class ViewContext;

// "Last disk error: N" with "Show Diagnostics", shown while the active host's last disk error is
// not 0. It has no dismiss button: it goes when the error is cleared.
class DiskErrorBanner final : public QWidget {
    Q_OBJECT
  public:
    explicit DiskErrorBanner(const ViewContext& context, QWidget* parent = nullptr);

  signals:
    void showDiagnosticsRequested();

  private:
    void update();

    TessarineSession& session_;
    QLabel* text_;
};
