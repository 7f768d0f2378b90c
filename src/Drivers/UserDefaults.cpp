/*
 * Keeps preferences either in an INI file through QSettings or, when settings_ is null, in a map
 * in memory. The typed accessors come down to value(), setValue() and removeValue(), which take
 * the mutex and pick the backing. The file constructor decides once whether the file read whole;
 * if not, it holds the file's bytes until a change is made, and that change copies them beside the
 * file before QSettings rewrites it. Signals go out after the locked block of a change has ended.
 */
#include "Drivers/UserDefaults.h"

#include <QDateTime>
#include <QSettings>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <span>

#include "common/DurableFile.h"
#include "common/FileFailure.h"
#include "common/RegularFile.h"

namespace {

// A preferences file is a few hundred bytes; a far larger one is not copied whole into memory.
constexpr std::uint64_t fileSizeLimit = 16 * 1024 * 1024;

// The size is passed along because a string_view need not end with a NUL.
QString keyOf(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// Whether a rewrite from what was read keeps every line of the file: each line is blank, a section
// header or a key with its value, and there are as many keys as were read (the reader passes over
// lines that are no key, and keeps one of two lines with the same key, without a word). A comment
// is not kept by a rewrite either.
bool readWhole(QByteArrayView bytes, qsizetype keysRead) {
    // A UTF-8 byte order mark is skipped; otherwise a first line "[General]" would not begin with
    // '[' and, having no '=', would make the whole file count as unread.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    qsizetype keyLines = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        // CR and LF each end a line, so CR LF gives an extra empty line between the two, which is
        // passed over as blank.
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        const QByteArrayView line = bytes.sliced(start, end - start).trimmed();
        // After a last line without a line end this is one past the size, which ends the loop.
        start = end + 1;
        if (line.isEmpty()) {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                return false;
            }
            continue;
        }
        // Zero or less covers both no '=' at all (-1) and an empty key (0). A comment such as
        // ";a=1" has an '=' too, so the first character is tested as well.
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0 || line.front() == ';' || line.front() == '#') {
            return false;
        }
        ++keyLines;
    }
    // With the lines "a=1", "a=2" and "b=3", keyLines is 3 but only 2 keys were read, so the
    // answer is false.
    return keyLines == keysRead;
}

} // namespace

// Leaves settings_ null, which makes this a store in memory.
UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(const QString& path, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {
    // QSettings rewrites the whole file from what it could read: a file with lines it could not read
    // would lose them at the first change, so its bytes are kept now and copied beside it then. The
    // reader's status alone does not tell: it passes over some lines it cannot read without one.
    std::optional<QByteArray> original;
    try {
        const std::vector<std::uint8_t> bytes = common::readRegularFile(path.toStdString(), fileSizeLimit);
        // Copies the bytes, since the vector ends with the try block.
        original =
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    } catch (const common::FileFailure& failure) {
        // A file that does not exist yet is the ordinary first run and gets no message. In either
        // case original stays empty.
        if (failure.errorNumber() != ENOENT) {
            std::fprintf(stderr, "Tessarine: %s could not be read to be checked or copied: %s\n",
                         qPrintable(path), failure.what());
        }
    }
    if (original && (settings_->status() == QSettings::FormatError ||
                     !readWhole(*original, settings_->allKeys().size()))) {
        unreadableOriginal_ = std::move(original);
    }
}

// The stamp counts whole seconds, so two copies can want the same name. The names tried are base,
// base-2 and so on up to base-100: EEXIST moves on to the next, and another failure ends the
// search.
std::optional<QString> UserDefaults::keepUnreadableOriginal() {
    if (!unreadableOriginal_) {
        return std::nullopt;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const QString base = settings_->fileName() + QStringLiteral(".unreadable-") + stamp;
    // A view into unreadableOriginal_, not a copy, so it must not be used once that is reset.
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(unreadableOriginal_->constData()),
        static_cast<std::size_t>(unreadableOriginal_->size()));
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString copy = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
        try {
            common::createFileDurably(copy.toStdString(), bytes);
        } catch (const common::FileFailure& failure) {
            if (failure.errorNumber() == EEXIST) {
                continue;
            }
            std::fprintf(stderr, "Tessarine: the unreadable parts of %s could not be kept: %s\n",
                         qPrintable(settings_->fileName()), failure.what());
            break;
        }
        // Letting go of the bytes makes later calls return at once, so the copy is made and
        // announced a single time.
        unreadableOriginal_.reset();
        keptUnreadableCopy_ = copy;
        std::fprintf(stderr,
                     "Tessarine: %s could not be read whole; its original contents were kept in %s before "
                     "it was rewritten.\n",
                     qPrintable(settings_->fileName()), qPrintable(copy));
        return copy;
    }
    // No copy was made. The bytes are still held, so the next change tries again.
    return std::nullopt;
}

QString UserDefaults::keptUnreadableCopy() const {
    std::lock_guard lock(mutex_);
    return keptUnreadableCopy_;
}

UserDefaults::~UserDefaults() {
    if (settings_) {
        settings_->sync();
    }
}

// Uses new because the constructor is private and make_shared could not call it.
std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
    return std::shared_ptr<UserDefaults>(new UserDefaults());
}

QString UserDefaults::standardPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Tessarine/Tessarine.conf";
}

// Takes no lock: settings_ is set in the constructor and not replaced afterwards.
QString UserDefaults::filePath() const {
    return settings_ ? settings_->fileName() : QString();
}

// An absent key gives an invalid QVariant, which the typed readers use to tell "absent" from a
// stored value.
QVariant UserDefaults::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_ ? settings_->value(key) : memory_.value(key);
}

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_ ? settings_->contains(key) : memory_.contains(key);
}

// An equal value returns early, with no write and no signal. The emits stand outside the inner
// block so that slots run without the lock this call took, and may wait for a thread that needs
// it.
void UserDefaults::setValue(const QString& key, const QVariant& value) {
    std::optional<QString> kept;
    {
        std::lock_guard lock(mutex_);
        QVariant old = settings_ ? settings_->value(key) : memory_.value(key);
        // Presence is asked separately because an absent key also reads as empty text: without
        // this, storing an empty string under a new key would look like no change and be dropped.
        bool present = settings_ ? settings_->contains(key) : memory_.contains(key);
        // An INI file gives values back as text, so compare in that form too.
        if (present && (old == value || old.toString() == value.toString())) {
            return;
        }
        if (settings_) {
            // Must come before setValue() and sync(), which rewrite the file.
            kept = keepUnreadableOriginal();
            settings_->setValue(key, value);
            settings_->sync();
        } else {
            memory_.insert(key, value);
        }
    }
    if (kept) {
        emit unreadableFileKept(*kept);
    }
    emit changed(key);
}

// Removing an absent key writes nothing and sends no signal; otherwise the order of steps is that
// of setValue().
void UserDefaults::removeValue(const QString& key) {
    std::optional<QString> kept;
    {
        std::lock_guard lock(mutex_);
        if (!(settings_ ? settings_->contains(key) : memory_.contains(key))) {
            return;
        }
        if (settings_) {
            kept = keepUnreadableOriginal();
            settings_->remove(key);
            settings_->sync();
        } else {
            memory_.remove(key);
        }
    }
    if (kept) {
        emit unreadableFileKept(*kept);
    }
    emit changed(key);
}

// Only an absent key gives nullopt. Text read back from the file converts by QVariant's rule:
// empty, "0" and "false" are false, other text is true.
std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    QVariant stored = value(keyOf(key));
    if (!stored.isValid()) {
        return std::nullopt;
    }
    return stored.toBool();
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    QVariant stored = value(keyOf(key));
    if (!stored.isValid()) {
        return std::nullopt;
    }
    return stored.toString().toStdString();
}

// Text that is not a number gives 0.0 here, not nullopt, unlike uiTextScale(), which falls back to
// 1.0.
std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    QVariant stored = value(keyOf(key));
    if (!stored.isValid()) {
        return std::nullopt;
    }
    return stored.toDouble();
}

void UserDefaults::setBool(std::string_view key, bool value) {
    setValue(keyOf(key), value);
}

void UserDefaults::setString(std::string_view key, std::string_view value) {
    setValue(keyOf(key), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

void UserDefaults::setDouble(std::string_view key, double value) {
    setValue(keyOf(key), value);
}

void UserDefaults::remove(std::string_view key) {
    removeValue(keyOf(key));
}

namespace {

// The fallback stands in for an absent key only; a stored empty string is returned as it is.
QString stringOr(const QVariant& stored, const QString& fallback) {
    return stored.isValid() ? stored.toString() : fallback;
}

} // namespace

QString UserDefaults::appearance() const {
    return stringOr(value(appearanceKey), QStringLiteral("system"));
}

void UserDefaults::setAppearance(const QString& value) {
    setValue(appearanceKey, value);
}

// An invalid QVariant leaves ok false just as unreadable text does, so one test covers both.
double UserDefaults::uiTextScale() const {
    const QVariant stored = value(uiTextScaleKey);
    bool ok = false;
    const double number = stored.toDouble(&ok);
    return ok ? number : 1.0;
}

void UserDefaults::setUITextScale(double value) {
    setValue(uiTextScaleKey, value);
}

QString UserDefaults::tessarinePresentation() const {
    return stringOr(value(presentationKey), QStringLiteral("system"));
}

void UserDefaults::setTessarinePresentation(const QString& value) {
    setValue(presentationKey, value);
}

// An invalid QVariant converts to false, which supplies the default.
bool UserDefaults::tessarineShowClickableAreas() const {
    return value(showClickableAreasKey).toBool();
}

void UserDefaults::setTessarineShowClickableAreas(bool value) {
    setValue(showClickableAreasKey, value);
}

QString UserDefaults::midiPreferredOutputName() const {
    return value(midiPreferredOutputNameKey).toString();
}

void UserDefaults::setMIDIPreferredOutputName(const QString& value) {
    setValue(midiPreferredOutputNameKey, value);
}
