/*
 * Turns the disk editor's model and sheet values into the text and enable flags that the window
 * shows. Every result is computed from the arguments alone and nothing is kept between calls, so
 * the functions can be called in any order. Byte counts pass through space() on their way into
 * longer lines, and the two owner fields share ownerID() as their one parser, so a change to
 * either helper shows in several texts.
 */
#include "ui/Editor/EditorPresenter.h"

#include "editor/DiskEditorByteCount.h"
#include "editor/DiskImageEditorModel.h"

namespace editorPresenter {

QString space(std::optional<std::int64_t> bytes) {
    // Tests whether a count is present, not its value: a count of 0 is still formatted as a size.
    return bytes ? diskEditorByteCount(*bytes) : QStringLiteral("Unavailable");
}

QString formatName(bool os9) {
    return os9 ? QStringLiteral("OS-9 RBF") : QStringLiteral("Disk BASIC");
}

QString entryCount(qsizetype count) {
    return QStringLiteral("· %1 %2").arg(count).arg(count == 1 ? QStringLiteral("entry")
                                                               : QStringLiteral("entries"));
}

QString spaceLine(const DiskEditorContents& contents) {
    // An absent figure reads "Unavailable" on its own, without hiding the other two.
    return QStringLiteral("Total %1   Used %2   Free %3")
        .arg(space(contents.capacity), space(contents.used), space(contents.free));
}

QString spaceHelp(bool os9) {
    return os9 ? QStringLiteral("Volume capacity and allocated/free space from the OS-9 allocation bitmap.")
               : QStringLiteral(
                     "Allocatable file space from the Disk BASIC granule map. The reserved directory "
                     "track is excluded.");
}

std::optional<QString> preservedLine(std::int64_t preservedBytes) {
    // Zero and negative counts both give no line.
    if (preservedBytes < 1)
        return std::nullopt;
    return QStringLiteral("Outside selected volume: %1 · Preserved unchanged").arg(space(preservedBytes));
}

QString restrictionText(const std::optional<DiskEditorSession>& session) {
    // The session's own reason wins; without a session, or with one that gives no reason, the
    // general text is used.
    if (session && session->applyRestriction)
        return *session->applyRestriction;
    return QStringLiteral("The original is read-only. Save an edited copy to keep changes.");
}

QString windowTitle(const QString& name) {
    // "[*]" in a window title is Qt's modified marker; doubled it shows as written.
    QString shown = name;
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    // An empty name gives the bare title, without a trailing dash.
    return shown.isEmpty() ? QStringLiteral("Disk Image Editor")
                           : QStringLiteral("Disk Image Editor — ") + shown;
}

Actions actions(const DiskImageEditorModel& model) {
    // Every flag below includes this, so a busy model disables all the controls at once.
    const bool idle = !model.busy();
    const QList<DiskEditorEntry> selected = model.selected();
    // One file among selected directories is enough to allow an export; a selection of directories
    // alone is not.
    const bool anyFile =
        std::any_of(selected.begin(), selected.end(), [](const DiskEditorEntry& e) { return !e.directory; });
    Actions a;
    a.back = idle && model.canBack();
    a.up = idle && !model.path().isEmpty();
    a.refresh = idle;
    a.import = idle;
    a.exportFiles = idle && anyFile;
    a.newFolder = idle && model.os9();
    a.rename = idle && selected.size() == 1;
    a.move = idle && model.canMove();
    a.remove = idle && !selected.isEmpty();
    a.info = idle && selected.size() == 1;
    a.undo = idle && !model.undoStates().isEmpty();
    a.redo = idle && !model.redoStates().isEmpty();
    a.volume = idle;
    a.bottomBar = idle;
    a.apply = idle && model.changed() && model.canApply();
    return a;
}

QString moveTitle(const DiskEditorMoveRequest& request) {
    // first() needs a non-empty list, which the size check guarantees; an empty request falls
    // through to "Move 0 files".
    if (request.files.size() == 1)
        return QStringLiteral("Move ") + request.files.first().name;
    return QStringLiteral("Move %1 files").arg(request.files.size());
}

QString parentPath(const QString& path) {
    // Skipping empty parts drops leading, trailing and doubled slashes: "/A/B/" splits into A and
    // B and gives "A". A single folder or an empty path gives the empty string.
    QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        pieces.removeLast();
    return pieces.join(QLatin1Char('/'));
}

bool moveHereEnabled(bool loading, bool loaded, const QString& destination, const QString& sourcePath,
                     bool requestCurrent) {
    // Case is ignored, so "Games" and "GAMES" count as the same folder and the move stays
    // disabled.
    return !loading && loaded && destination.compare(sourcePath, Qt::CaseInsensitive) != 0 && requestCurrent;
}

std::optional<int> ownerID(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    // toLongLong() would also take a sign or surrounding spaces, so "+5" and " 5" are turned away
    // here. With no minus sign possible, the range check below needs no lower bound.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // A number too long for 64 bits clears ok; 255 is the last value accepted.
    if (!ok || value >= 256)
        return std::nullopt;
    return int(value);
}

bool informationChanged(int entryPermissions, int entryOwner, int entryGroup, int permissions,
                        const QString& ownerUser, const QString& ownerGroup) {
    // Only the low seven bits of the entry's permissions are compared: a stored 131 counts as 3.
    // Owner text that does not parse is an empty optional, which differs from any number, so it
    // counts as a change.
    return permissions != (entryPermissions & 127) || ownerID(ownerUser) != entryOwner ||
           ownerID(ownerGroup) != entryGroup;
}

std::optional<QString> ownerIDLine(const QString& ownerUser, const QString& ownerGroup) {
    const std::optional<int> user = ownerID(ownerUser);
    const std::optional<int> group = ownerID(ownerGroup);
    if (!user || !group)
        return std::nullopt;
    // The group is the high byte and the user the low one: group 1 with user 2 gives 258.
    return QStringLiteral("Owner ID: %1").arg(*group * 256 + *user);
}

QString importFileList(const QList<QUrl>& urls) {
    QStringList names;
    // mid() returns the whole list when it holds fewer than six.
    for (const QUrl& url : urls.mid(0, 6))
        names.append(url.fileName());
    return names.join(QLatin1Char('\n'));
}

bool nameConfirmEnabled(const QString& name) {
    // Trimming is for this test only; the caller's name keeps its spaces.
    return !name.trimmed().isEmpty();
}

} // namespace editorPresenter
