#include "ui/Library/LibraryWindow.h"

#include "ui/Library/LibraryPresenter.h"
#include "ui/Library/SoftwareLibraryView.h"

#include "ui/Kit/EscapeCloses.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

LibraryWindow::LibraryWindow(std::shared_ptr<CompanionLibraryAccess> access,
                             LibraryWindowController::Opening opening, common::Scheduler& scheduler,
                             const ViewContext& context)
    : QWidget(nullptr, Qt::Window),
      model_(std::move(access), std::move(opening.insertDiskSet), std::move(opening.insertDisk), scheduler) {
    setObjectName(QStringLiteral("library-window"));
    setWindowTitle(libraryPresenter::windowTitle);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The root view asks for more than the window's minimum; a scroll area lets the window be smaller
    // without taking on the content's least size.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(new SoftwareLibraryView(model_, std::move(opening.drive), context, scheduler, scroll));
    column->addWidget(scroll);
    setMinimumSize(libraryPresenter::windowMinimumSize);
    resize(libraryPresenter::windowSize);
    closeOnEscape(this);
}

LibraryWindow::~LibraryWindow() {
    // The views (the sheets and popovers too) read the model until they are gone: they go first.
    while (!children().isEmpty()) {
        delete children().constFirst();
    }
}
