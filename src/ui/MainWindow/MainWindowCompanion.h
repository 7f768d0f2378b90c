#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QWidget;
class TessarineSession;

// What the main window uses of the companion integration: whether a matching companion application
// was found, its notice (shown as an alert) and its status message (shown as a banner), the
// registration of the window's session and window, and the software library. The application
// hands the real integration to the root view through this interface; AbsentCompanion stands in
// when there is none.
class MainWindowCompanion : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    virtual bool editorAvailable() const = 0;
    virtual std::optional<QString> notice() const = 0;
    virtual void clearNotice() = 0;
    virtual std::optional<QString> statusMessage() const = 0;
    virtual void clearStatusMessage() = 0;

    // A second registration of the same session changes nothing.
    virtual void registerSession(TessarineSession& session) = 0;
    virtual void unregisterSession(TessarineSession& session) = 0;
    // Registers the session if needed and records the window that shows it.
    virtual void attachWindow(QWidget& window, TessarineSession& session) = 0;
    // A session's serial connection came or went.
    virtual void connectionChanged() = 0;
    virtual void showLibrary(TessarineSession& session, int drive) = 0;
    virtual void locateYarrowRozo() = 0;
    // Opens the disk editor for a served drive of the session's active host.
    virtual void edit(int drive, TessarineSession& session) = 0;

  signals:
    void editorAvailableChanged();
    void noticeChanged();
    void statusMessageChanged();
};

// No companion integration: the companion application is never available, and asking for the
// library gives the notice that says what to install.
class AbsentCompanion final : public MainWindowCompanion {
    Q_OBJECT
  public:
    using MainWindowCompanion::MainWindowCompanion;

    bool editorAvailable() const override { return false; }
    std::optional<QString> notice() const override { return notice_; }
    void clearNotice() override;
    std::optional<QString> statusMessage() const override { return std::nullopt; }
    void clearStatusMessage() override {}
    void registerSession(TessarineSession&) override {}
    void unregisterSession(TessarineSession&) override {}
    void attachWindow(QWidget&, TessarineSession&) override {}
    void connectionChanged() override {}
    void showLibrary(TessarineSession& session, int drive) override;
    void locateYarrowRozo() override;
    void edit(int drive, TessarineSession& session) override;

  private:
    void setNotice(const QString& text);

    std::optional<QString> notice_;
};
