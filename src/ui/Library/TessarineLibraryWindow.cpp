/*
 * Stacks the insert-target bar, a divider and the library view in one column and keeps the bar in
 * step with the model. The constructor builds both forms of the bar, the disk-set note and the
 * drive choice, and refreshBar() shows exactly one of them. A pick leaves through drive_.write,
 * while the current drive comes in through drive_.read whenever refreshBar() runs. Here that
 * happens once at the end of construction and again on each changed signal of the model.
 */
#include "ui/Library/TessarineLibraryWindow.h"

#include "library/SoftwareLibraryModel.h"
#include "ui/Kit/Divider.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Library/LibraryPresenter.h"
#include "ui/Library/SoftwareLibraryView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TessarineLibraryWindow::TessarineLibraryWindow(library::SoftwareLibraryModel& model, DriveBinding drive,
                                               const ViewContext& context, common::Scheduler& scheduler,
                                               QWidget* parent)
    : QWidget(parent), model_(model), drive_(std::move(drive)) {
    setObjectName(QStringLiteral("library-window-root"));
    // Starting from a copy of the current palette changes the highlight alone; Qt passes it on to
    // the child widgets.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, TessarinePalette::blue());
    setPalette(tinted);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("library-insert-target"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 12, 12, 12);
    diskSet_ = new SymbolLabel(QString(), QStringLiteral("square.and.arrow.down"), bar);
    diskSet_->setObjectName(QStringLiteral("library-disk-set-note"));
    barRow->addWidget(diskSet_);
    single_ = new QWidget(bar);
    single_->setObjectName(QStringLiteral("library-drive-choice"));
    auto* singleRow = new QHBoxLayout(single_);
    singleRow->setContentsMargins(0, 0, 0, 0);
    singleRow->addWidget(
        new SymbolLabel(libraryPresenter::singleDiskText, QStringLiteral("square.and.arrow.down"), single_));
    // The picker's title, "Drive", is shown before it and is its accessible name.
    auto* title = new QLabel(libraryPresenter::driveTitle, single_);
    title->setObjectName(QStringLiteral("library-drive-title"));
    picker_ = new QComboBox(single_);
    picker_->setObjectName(QStringLiteral("library-drive-picker"));
    picker_->setAccessibleName(libraryPresenter::driveTitle);
    title->setBuddy(picker_);
    singleRow->addSpacing(6);
    singleRow->addWidget(title);
    picker_->setFixedWidth(150);
    // The drive number travels as item data, so the write handler and refreshBar() depend on
    // neither the row nor the displayed name.
    for (int drive = 0; drive < 4; ++drive) {
        picker_->addItem(libraryPresenter::driveName(drive), drive);
    }
    singleRow->addWidget(picker_);
    barRow->addWidget(single_);
    barRow->addStretch(1);
    column->addWidget(bar);
    column->addWidget(new Divider(Qt::Horizontal, this));
    view_ = new SoftwareLibraryView(model_, context, scheduler, this);
    column->addWidget(view_, 1);

    // activated fires only when the user chooses an entry, not on setCurrentIndex(), so a redraw
    // of the bar never writes the drive back through the binding.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (drive_.write) {
            drive_.write(picker_->itemData(index).toInt());
        }
    });
    connect(&model_, &library::SoftwareLibraryModel::changed, this, &TessarineLibraryWindow::refreshBar);
    // Runs last because it uses diskSet_, single_ and picker_, and until it has run neither form
    // of the bar is hidden.
    refreshBar();
}

void TessarineLibraryWindow::refreshBar() {
    // The pointer can be null, so the next statement tests it before dereferencing it and passes
    // false for the disk-set flag in that case.
    const library::SoftwareLibraryRelease* release = model_.selectedRelease();
    const auto lastDrive =
        libraryPresenter::diskSetLastDrive(release, release && model_.insertsCompanionDiskSet(*release));
    diskSet_->setVisible(lastDrive.has_value());
    single_->setVisible(!lastDrive);
    if (lastDrive) {
        diskSet_->setText(libraryPresenter::diskSetText(*lastDrive));
    }
    // Without a read function the picker falls back to drive 0.
    const int drive = drive_.read ? drive_.read() : 0;
    const int index = picker_->findData(drive);
    // findData() gives -1 for a number outside 0 to 3, and the picker then keeps its present
    // entry.
    if (index >= 0 && picker_->currentIndex() != index) {
        picker_->setCurrentIndex(index);
    }
}
