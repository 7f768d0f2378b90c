// The editor model's file information and OS-9 attributes.
#include "editor/DiskImageEditorModel.h"
#include "platform/UserMessage.h"

#include "editor/DiskEditorByteCount.h"
#include "editor/DiskEditorFailure.h"

namespace {

// Data shorter than two bytes cannot match, and the size check keeps the two index reads in range.
bool startsWithModuleSync(const QByteArray& bytes) {
    if (bytes.size() < 2)
        return false;
    // Plain char may be signed, in which case 0x87 would read as a negative number and never equal
    // the constant; the cast to uint8_t prevents that.
    const auto first = uint8_t(bytes[0]);
    const auto second = uint8_t(bytes[1]);
    return (first == 0x87 && second == 0xCD) || (first == 0x4A && second == 0xFC);
}

} // namespace

void DiskImageEditorModel::showInfo() {
    const QList<DiskEditorEntry> entries = selected();
    if (entries.size() != 1)
        return;
    // A copy, because accept may replace contents_ and its entries while the task is waiting.
    const DiskEditorEntry entry = entries.first();
    work([this, entry] { return showInfoTask(entry); });
}

QCoro::Task<> DiskImageEditorModel::showInfoTask(DiskEditorEntry entry) {
    QString details =
        entry.name + QLatin1Char('\n') + entry.type + QLatin1Char('\n') + diskEditorByteCount(entry.size);
    // Only files on an OS-9 volume are opened for a closer look. Folders and other volumes get
    // just the name, type and size lines.
    if (!entry.directory && os9()) {
        std::optional<QByteArray> bytes;
        QString failure;
        // A failed read is caught here and not left to runWork, so the window still opens with the
        // basic details and the reason added below them.
        try {
            QCoro::Task<QByteArray> reading = store_->read(entry.path);
            bytes = co_await reading;
        } catch (const std::exception&) {
            failure = userMessage(std::current_exception());
        }
        if (!bytes) {
            // An empty file does not land here: its bytes are present but empty, so it fails the
            // sync test and adds nothing to the details.
            details += QStringLiteral("\n\nContent inspection unavailable: ") + failure;
        } else if (startsWithModuleSync(*bytes)) {
            // Stays empty if info throws, and that is how the line built below chooses between the
            // module text and the failure message.
            std::optional<QString> modules;
            try {
                QCoro::Task<QString> identifying = store_->info(entry.path);
                modules = co_await identifying;
            } catch (const std::exception&) {
                failure = userMessage(std::current_exception());
            }
            details += modules ? QStringLiteral("\n\n") + *modules
                               : QStringLiteral("\n\nModule information unavailable: ") + failure;
        }
    }
    // Keeps the entry as it was when inspected. applyInformation later compares it with the
    // current listing to notice changes made while the window was open.
    setInformation(DiskEditorInformation{QUuid::createUuid(), entry, details});
}

void DiskImageEditorModel::applyInformation(DiskEditorInformation information, int permissions, int ownerUser,
                                            int ownerGroup) {
    // Both ends are included: permissions 127 passes and 128 is refused, as is any negative value.
    const auto within = [](int value, int highest) { return value >= 0 && value <= highest; };
    if (!os9() || !within(permissions, 127) || !within(ownerUser, 255) || !within(ownerGroup, 255)) {
        setError(QStringLiteral("Choose valid OS-9 access flags and group/user values from 0 to 255."));
        return;
    }
    // Points into contents_.entries, so it may be used only in this method, before any work can
    // replace the listing.
    const DiskEditorEntry* listed = nullptr;
    for (const DiskEditorEntry& entry : contents_.entries)
        if (entry.path == information.entry.path) {
            listed = &entry;
            break;
        }
    // Finding the path is not enough. The whole entry must equal the one shown, or saving would
    // overwrite attributes the user has not seen.
    if (!listed || !(*listed == information.entry)) {
        setError(
            QStringLiteral("This entry changed. Close File Information and open it again before saving."));
        return;
    }
    DiskImageEditorChange change =
        DiskImageEditorStoreChange::Os9Metadata{information.entry.path, permissions, ownerUser, ownerGroup};
    // The checks above run before busy is taken, so their errors are set directly with setError
    // and not thrown.
    work([this, information = std::move(information), change = std::move(change)] {
        return applyInformationTask(information, change);
    });
}

QCoro::Task<> DiskImageEditorModel::applyInformationTask(DiskEditorInformation information,
                                                         DiskImageEditorChange change) {
    Q_UNUSED(information);
    QCoro::Task<> committing = commit(std::move(change));
    co_await committing;
    // Reached only if the commit succeeded. When it throws, the information stays set and the
    // error appears beside it.
    setInformation(std::nullopt);
}
