#include "ui/Kit/DialogPrompts.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <memory>
#include <utility>

namespace {

// A callback called at most once, from whichever of a dialog's endings comes first.
template <typename Callback> auto once(Callback callback) {
    auto held = std::make_shared<Callback>(std::move(callback));
    return [held](auto&&... arguments) {
        if (*held) {
            std::exchange(*held, nullptr)(std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

// A chooser without a folder of its own starts where the last choice of its kind was made, else in the
// home folder, not in whatever folder the program was started from.
QString startFolder(const platform::ChooserRequest& request, const std::map<QString, QString>& lastFolders) {
    if (!request.folder.isEmpty()) {
        return request.folder;
    }
    const auto last = request.remembered.isEmpty() ? lastFolders.end() : lastFolders.find(request.remembered);
    return last != lastFolders.end() && QFileInfo(last->second).isDir() ? last->second : QDir::homePath();
}

} // namespace

QMessageBox* makeAlertBox(QWidget* parent, const platform::Alert& alert) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(alert.identifier.isEmpty() ? QStringLiteral("tessarine-alert") : alert.identifier);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    // The informative label would guess rich text from markup in a disk or file name: make it plain.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
    // A message of several sentences reads in lines of a comfortable length, not in a narrow column.
    if (alert.message.size() > 100) {
        box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 380px; }"));
    }
    switch (alert.style) {
    case platform::Alert::Style::informational:
        box->setIcon(QMessageBox::Information);
        break;
    case platform::Alert::Style::warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case platform::Alert::Style::critical:
        box->setIcon(QMessageBox::Critical);
        break;
    }
    const QStringList buttons = alert.shownButtons();
    const int escape = alert.escapeIndex();
    for (int index = 0; index < buttons.size(); ++index) {
        // Every button is an action button, so the box keeps the given order; Escape is set below.
        QPushButton* button = box->addButton(
            QString(buttons[index]).replace(QLatin1Char('&'), QLatin1String("&&")), QMessageBox::ActionRole);
        button->setObjectName(box->objectName() + QStringLiteral("-button-%1").arg(index));
        button->setProperty("alertIndex", index);
        if (index == alert.defaultButton) {
            box->setDefaultButton(button);
        }
        if (index == escape) {
            box->setEscapeButton(button);
        }
    }
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

QPointer<QObject> DialogPrompts::alert(QObject* window, const platform::Alert& alert, Answered answered) {
    QMessageBox* box = makeAlertBox(qobject_cast<QWidget*>(window), alert);
    auto deliver = once(std::move(answered));
    const int escape = alert.escapeIndex();
    QObject::connect(box, &QMessageBox::finished, box, [box, deliver, escape]() mutable {
        QAbstractButton* clicked = box->clickedButton();
        box->deleteLater();
        deliver(clicked ? clicked->property("alertIndex").toInt() : escape);
    });
    // Ended by its owner, or by its window going away: no button was chosen.
    QObject::connect(box, &QObject::destroyed, [deliver]() mutable { deliver(platform::Alert::dismissed); });
    box->open();
    return box;
}

void DialogPrompts::choose(QObject* window, const platform::ChooserRequest& request, Chosen chosen) {
    using Kind = platform::ChooserRequest::Kind;
    auto* dialog =
        new QFileDialog(qobject_cast<QWidget*>(window), request.title, startFolder(request, *lastFolders_),
                        request.nameFilters.join(QStringLiteral(";;")));
    dialog->setObjectName(request.identifier.isEmpty() ? QStringLiteral("tessarine-chooser")
                                                       : request.identifier);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    switch (request.kind) {
    case Kind::openFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::openFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case Kind::saveFile:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        if (!request.proposedName.isEmpty()) {
            dialog->selectFile(request.proposedName);
        }
        break;
    case Kind::folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    auto deliver = once(std::move(chosen));
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, deliver, folders = lastFolders_, remembered = request.remembered,
                      folderKind = request.kind == Kind::folder](int result) mutable {
                         const QStringList paths =
                             result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
                         if (!paths.isEmpty() && !remembered.isEmpty()) {
                             const QFileInfo first(paths.constFirst());
                             (*folders)[remembered] =
                                 folderKind ? first.absoluteFilePath() : first.absolutePath();
                         }
                         deliver(paths);
                     });
    QObject::connect(dialog, &QObject::destroyed, [deliver]() mutable { deliver(QStringList()); });
    dialog->open();
}

QString desktopHandlerType(const QUrl& url) {
    if (!url.isLocalFile()) {
        return QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
    }
    return QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
}

bool hasBrowserBesidesMimeDefault(const QUrl& url, const QString& browserVariable,
                                  const std::function<bool(const QString& program)>& installed) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return false;
    }
    for (const QString& command : browserVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString program = command.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (!program.isEmpty() && installed(program)) {
            return true;
        }
    }
    return installed(QStringLiteral("x-www-browser"));
}

void DialogPrompts::openExternally(const QUrl& url, Opened opened) {
    // A web address goes to the browser the desktop's opener would take besides the MIME default.
    const auto installed = [](const QString& program) {
        return !QStandardPaths::findExecutable(program).isEmpty() ||
               (program.startsWith(QLatin1Char('/')) && QFileInfo(program).isExecutable());
    };
    if (hasBrowserBesidesMimeDefault(url, qEnvironmentVariable("BROWSER"), installed)) {
        opened(QDesktopServices::openUrl(url));
        return;
    }
    // Without a file manager or browser the desktop's opener still starts, then fails where nobody
    // sees it: ask the desktop's MIME database for an application first, off the event loop.
    auto* query = new QProcess(QCoreApplication::instance());
    auto deliver = once(std::move(opened));
    QObject::connect(query, &QProcess::finished, query,
                     [query, url, deliver](int code, QProcess::ExitStatus status) mutable {
                         query->deleteLater();
                         if (QCoreApplication::closingDown()) {
                             return;
                         }
                         const bool hasHandler = status == QProcess::NormalExit && code == 0 &&
                                                 !query->readAllStandardOutput().trimmed().isEmpty();
                         deliver(hasHandler && QDesktopServices::openUrl(url));
                     });
    QObject::connect(query, &QProcess::errorOccurred, query,
                     [query, deliver](QProcess::ProcessError error) mutable {
                         if (error == QProcess::FailedToStart) {
                             query->deleteLater();
                             deliver(false); // no desktop tools at all
                         }
                     });
    query->start(QStringLiteral("xdg-mime"),
                 {QStringLiteral("query"), QStringLiteral("default"), desktopHandlerType(url)});
}

void DialogPrompts::copyToClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}
