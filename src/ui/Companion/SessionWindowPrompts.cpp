#include "ui/Companion/SessionWindowPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include <memory>

#include "ui/Kit/UserPrompts.h"

SessionWindowPrompts::~SessionWindowPrompts() {
    for (auto& [key, box] : sheets_) {
        if (box) {
            box->disconnect();
            box->deleteLater();
        }
    }
}

void SessionWindowPrompts::showSheet(const common::Uuid& key, QObject* window, const Alert& alert,
                                     std::function<void(int response)> answered) {
    auto* parent = qobject_cast<QWidget*>(window);
    auto* box = new QMessageBox(parent);
    box->setObjectName(QString::fromUtf8(sheetObjectName));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.message);
    box->setInformativeText(alert.informativeText);
    // The informative label would guess rich text from markup in a disk name: make it plain.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
    // Room for the sentence about the disk, so it does not wrap into a narrow column.
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 380px; }"));
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    for (int index = 0; index < alert.buttons.size(); ++index) {
        QPushButton* button = box->addButton(alert.buttons[index],
                                             index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        button->setObjectName(QStringLiteral("companion-sheet-button-%1").arg(index));
        button->setProperty("responseIndex", index);
        if (index == 0) {
            box->setDefaultButton(button);
        }
    }
    if (!alert.buttons.isEmpty()) {
        box->setEscapeButton(box->buttons().constLast());
    }
    auto callback = std::make_shared<std::function<void(int)>>(std::move(answered));
    auto deliver = [callback](int response) {
        if (*callback) {
            auto once = std::exchange(*callback, nullptr);
            once(response);
        }
    };
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, deliver](QAbstractButton* button) {
        box->deleteLater();
        deliver(button->property("responseIndex").toInt());
    });
    // Ended from outside, or by the window closing under it: a decline.
    QObject::connect(box, &QObject::destroyed, [deliver] { deliver(abortedResponse); });
    QObject::connect(box, &QDialog::rejected, box, [box] { box->deleteLater(); });
    sheets_[key] = box;
    box->open();
}

void SessionWindowPrompts::endSheet(const common::Uuid& key) {
    auto found = sheets_.find(key);
    if (found == sheets_.end()) {
        return;
    }
    QPointer<QMessageBox> box = found->second;
    sheets_.erase(found);
    if (box) {
        box->hide();
        delete box.data();
    }
}

bool SessionWindowPrompts::isVisible(QObject* window) const {
    auto* widget = qobject_cast<QWidget*>(window);
    return widget && widget->isVisible();
}

void SessionWindowPrompts::activateApplication() {
    if (QWidget* window = QApplication::activeWindow()) {
        window->raise();
        window->activateWindow();
    }
}

void SessionWindowPrompts::chooseDesktopEntry(const QString& title,
                                              std::function<void(std::optional<QString> path)> chosen) {
    auto* dialog = new QFileDialog(nullptr, title, QStringLiteral("/usr/share/applications"),
                                   QStringLiteral("Applications (*.desktop)"));
    dialog->setObjectName(QStringLiteral("companion-application-chooser"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto callback = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(chosen));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, callback](int result) {
        std::optional<QString> path;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            path = dialog->selectedFiles().constFirst();
        }
        if (*callback) {
            std::exchange(*callback, nullptr)(path);
        }
    });
    dialog->show();
}

void SessionWindowPrompts::showFolder(const QString& path) {
    openOrExplain(QApplication::activeWindow(), QUrl::fromLocalFile(path));
}

QMessageBox* SessionWindowPrompts::sheet(const common::Uuid& key) const {
    auto found = sheets_.find(key);
    return found == sheets_.end() ? nullptr : found->second.data();
}
