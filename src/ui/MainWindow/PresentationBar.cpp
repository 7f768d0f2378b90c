#include "ui/MainWindow/PresentationBar.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TextRoles.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/MainWindowStyle.h"

PresentationBar::PresentationBar(QWidget* parent) : QWidget(parent) {
    setObjectName(mainWindowId::presentationBar);
    setFixedHeight(32 + 16);
    row_ = new QHBoxLayout(this);
    auto* row = row_;
    row->setContentsMargins(20, 8, 20, 8);

    profiles_ = new QToolButton;
    profiles_->setObjectName(mainWindowId::profilesButton);
    profiles_->setToolTip(QStringLiteral("Manage personal profiles"));
    profiles_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    profiles_->setAutoRaise(true);
    profiles_->setMaximumWidth(245);
    setTextRole(profiles_, TextRole::body);
    connect(profiles_, &QToolButton::clicked, this, &PresentationBar::profilesRequested);
    row->addWidget(profiles_);
    row->addStretch(1);
    row->addSpacing(8);

    // The picker floats centred over the bar, independent of the profile button's width.
    picker_ = new QWidget(this);
    picker_->setObjectName(mainWindowId::presentation);
    picker_->setAccessibleName(QStringLiteral("Presentation"));
    picker_->setFixedWidth(200);
    auto* segments = new QHBoxLayout(picker_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    full_ = new QPushButton(TessarinePresentations::title(TessarinePresentation::full));
    full_->setObjectName(mainWindowId::presentationFull);
    system_ = new QPushButton(TessarinePresentations::title(TessarinePresentation::system));
    system_->setObjectName(mainWindowId::presentationSystem);
    for (QPushButton* segment : {full_, system_}) {
        segment->setCheckable(true);
        // Controls with a style sheet do not take their parent's font: each is given its own.
        setTextRole(segment, TextRole::body);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segments->addWidget(segment);
    }
    // Reacting to the toggle (not only to a click) lets assistive software choose too; un-checking
    // the chosen segment only restores it.
    for (auto presentation : TessarinePresentations::all) {
        connect(choice(presentation), &QPushButton::toggled, this, [this, presentation](bool checked) {
            if (checked) {
                setPresentation(presentation);
                emit presentationChosen(presentation);
            } else {
                setPresentation(full_->isChecked() ? TessarinePresentation::full
                                                   : TessarinePresentation::system);
            }
        });
    }
    applyColours();
    followAppearance(this, [this] { applyColours(); });
}

void PresentationBar::applyColours() {
    const QString sheet = MainWindowStyle::segmentedSheet();
    if (picker_->styleSheet() != sheet) {
        picker_->setStyleSheet(sheet);
    }
    profiles_->setIcon(MainWindowStyle::symbol(QStringLiteral("person.crop.rectangle.stack")));
}

void PresentationBar::setProfileName(const QString& name) {
    const QFontMetrics metrics(profiles_->font());
    profiles_->setText(metrics.elidedText(name, Qt::ElideMiddle, 200));
    profiles_->setAccessibleName(name);
}

void PresentationBar::setPresentation(TessarinePresentation presentation) {
    const QSignalBlocker quietFull(full_);
    const QSignalBlocker quietSystem(system_);
    full_->setChecked(presentation == TessarinePresentation::full);
    system_->setChecked(presentation == TessarinePresentation::system);
}

QPushButton* PresentationBar::choice(TessarinePresentation presentation) const {
    return presentation == TessarinePresentation::full ? full_ : system_;
}

void PresentationBar::setTrailing(QWidget* widget) {
    row_->addWidget(widget);
}

void PresentationBar::textScaleChanged(double) {
    // The segments take their new font in the same pass: the picker is sized and centred after it.
    QMetaObject::invokeMethod(this, &PresentationBar::placePicker, Qt::QueuedConnection);
}

void PresentationBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePicker();
}

void PresentationBar::placePicker() {
    // At least 200 wide and the bar 48 high; larger text widens the picker and heightens the bar
    // rather than clipping the segments' titles.
    picker_->setFixedWidth(std::max(200, picker_->layout()->sizeHint().width()));
    picker_->adjustSize();
    setFixedHeight(std::max(32, picker_->sizeHint().height()) + 16);
    picker_->move((width() - picker_->width()) / 2, (height() - picker_->height()) / 2);
}
