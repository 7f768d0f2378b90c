#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class TessarineSession;
class ViewContext;

// The one-line bar above the page tabs: whether the transport in use is connected and to what,
// with "Connection…" (opens the connection sheet) and the connect button, whose action depends
// on the state (connect, disconnect, cancel a wait, or open the sheet when nothing is set up).
class TessarineConnectionBar final : public QWidget {
    Q_OBJECT
  public:
    explicit TessarineConnectionBar(const ViewContext& context, QWidget* parent = nullptr);

  signals:
    // The connection sheet should open.
    void configureRequested();

  private:
    void update();
    void connectPressed();

    TessarineSession& session_;
    QLabel* symbol_;
    QLabel* status_;
    QLabel* summary_;
    QPushButton* configure_;
    QPushButton* connect_;
};
