#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

namespace platform {

// An alert: a title, an informative text and its buttons in the order given.
struct Alert {
    enum class Style { informational, warning, critical };

    // The answer of an alert that ended without a button: ended by its owner, or its window went away.
    static constexpr int dismissed = -1;

    QString title;
    QString message;
    QStringList buttons{QStringLiteral("OK")};
    Style style = Style::informational;
    // The button Return presses.
    int defaultButton = 0;
    // The button Escape (and closing the alert) answers; -1 means the last button. Put it on the
    // harmless answer ("Cancel"): Escape must never delete or discard.
    int escapeButton = -1;
    // The alert's object name, by which tests and accessibility tools find it; empty for the usual one.
    QString identifier;

    // The buttons shown: "OK" alone when none were given.
    QStringList shownButtons() const;
    // The index Escape answers, within the shown buttons.
    int escapeIndex() const;
};

// What a file or folder chooser asks for.
struct ChooserRequest {
    enum class Kind { openFile, openFiles, saveFile, folder };

    Kind kind = Kind::openFile;
    QString title;
    // Where it opens; empty for the folder last chosen in for the same kind of file (`remembered`), or
    // for the user's home folder.
    QString folder;
    // The kind of file the chooser is for ("disk image"): the folder of its last choice is where the next
    // chooser of that kind opens. Empty: nothing is remembered.
    QString remembered;
    // Name filters as Qt writes them ("Disk images (*.dsk *.vhd)"); empty for all files.
    QStringList nameFilters;
    // For a save chooser: the proposed file name.
    QString proposedName;
    // The chooser's object name, by which tests find it; empty for the usual one.
    QString identifier;
};

// The questions a window asks its user: alerts, file and folder choosers, and handing a link to the
// desktop. Every question returns at once and is answered later on the main thread (a test's fake may
// answer at once), so no question blocks the event loop. The kit implements it with window-modal
// dialogs; tests answer in place of a person. Main thread only.
class Prompts {
  public:
    using Answered = std::function<void(int button)>;
    using Chosen = std::function<void(QStringList paths)>;
    using Opened = std::function<void(bool opened)>;

    virtual ~Prompts() = default;

    // Shows the alert on `window` (window-modal; application-modal when null) and calls `answered`
    // once with the index of the chosen button, or Alert::dismissed when the alert was ended by
    // deleting the returned object or by its window going away. The returned object stands for the
    // open alert; it is null when the alert was answered before this returned.
    virtual QPointer<QObject> alert(QObject* window, const Alert& alert, Answered answered) = 0;
    // Shows the chooser on `window` and calls `chosen` once with the chosen paths (one for every kind
    // but openFiles), empty when cancelled.
    virtual void choose(QObject* window, const ChooserRequest& request, Chosen chosen) = 0;
    // Opens a link or a local folder in the desktop's own application and calls `opened` once (at once
    // or later, on the main thread): false when the desktop has no application for it or the opener
    // failed.
    virtual void openExternally(const QUrl& url, Opened opened) = 0;
    // Puts the text on the desktop's clipboard.
    virtual void copyToClipboard(const QString& text) = 0;

    // The alert's answer, awaited.
    QCoro::Task<int> ask(QObject* window, Alert alert);
    // The chooser's paths, awaited.
    QCoro::Task<QStringList> choosePaths(QObject* window, ChooserRequest request);
};

// Opens a folder or link with the desktop's own application. When the desktop has nothing that opens
// it, or its opener fails, an alert on `window` (if it is still there) says so and names the folder
// or address, with a button that copies it, so that the user can open it by hand.
void openOrExplain(Prompts& prompts, QObject* window, const QUrl& url);
// The alert that reports a folder or link the desktop could not open: its first button copies the
// path or address, its second ("OK", the default) closes it.
Alert openFailureAlert(const QUrl& url);
// The text the alert's copy button copies: the folder's path, or the address.
QString openFailureText(const QUrl& url);
// Hands an http or https link (any letter case) to the desktop's browser as openOrExplain does; any
// other link is refused (false, nothing asked).
bool openWebLink(Prompts& prompts, const QUrl& url, QObject* window = nullptr);

} // namespace platform
