/*
 * Turns a close request into a question to the guard: closeEvent() refuses it until closeApproved
 * sets approved_ and calls close() again.
 */
#include "app/TessarineMainWindow.h"

#include "ui/Kit/WindowIdentifiers.h"

#include <QCloseEvent>

TessarineMainWindow::TessarineMainWindow(MainWindowCloseGuard::CloseSession closeSession, QWidget* parent)
    : QMainWindow(parent), guard_(std::move(closeSession)) {
    setObjectName(windowId::main);
    setWindowTitle(QStringLiteral("Tessarine for Yarrow Rozo"));
    resize(1180, 720);
    connect(&guard_, &MainWindowCloseGuard::closeApproved, this, [this] {
        approved_ = true;
        close();
        // close() has delivered its event by now; the next request must ask the guard again.
        approved_ = false;
    });
}

void TessarineMainWindow::closeEvent(QCloseEvent* event) {
    if (approved_) {
        event->accept();
        emit closed();
        return;
    }
    event->ignore();
    guard_.windowShouldClose();
}
