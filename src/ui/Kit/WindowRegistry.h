#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// The application's single-instance windows by identifier (windowId::main, windowId::help, ...).
// Opening a window makes it the first time, shows it, and brings an open one forward; no window is
// ever made twice while it exists. A window deleted on close is made anew next time. A factory may
// decline (null), and the next request asks it again.
// Secondary windows open centred over the anchor window (the main window) the first time, and where
// the user left them after that, also when they were made anew.
class WindowRegistry final : public QObject {
    Q_OBJECT
  public:
    using Factory = std::function<QWidget*()>;

    explicit WindowRegistry(QObject* parent = nullptr);
    ~WindowRegistry() override;

    // Registers how a window is made. A window with a parent or deleted on close lives as its factory
    // arranged; any other window the registry made and that still exists goes with the registry.
    void add(const QString& id, Factory factory);

    // The window the others open over the first time.
    void setAnchor(const QString& id) { anchorId_ = id; }

    // Makes the window when needed, shows it and brings it forward. Null for an unknown id.
    QWidget* open(const QString& id);
    // The window when it exists (shown or hidden), else null.
    QWidget* window(const QString& id) const;
    // Forgets the window of `id`, which is on its way out (deleted later): the next open makes a new one.
    void forget(const QString& id);
    // Whether any window other than `exceptId` is visible.
    bool anyVisibleExcept(const QString& exceptId) const;

  signals:
    void windowCreated(const QString& id, QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place(const QString& id, QWidget* window);

    QHash<QString, Factory> factories_;
    QHash<QString, QPointer<QWidget>> windows_;
    // Where each secondary window was left (its top-left corner) when it was last hidden.
    QHash<QString, QPoint> leftAt_;
    QString anchorId_;
};
