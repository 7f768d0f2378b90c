/*
 * Keeps the profiles file and its state in memory in step. Each public operation posts a task to
 * the store's queue and answers with a future, and the Keeper does the work there. A change edits
 * a copy of the loaded state and hands it to persist, which validates it, checks that the file
 * still holds the expected bytes, writes it and only then replaces the loaded state; a change that
 * throws leaves the old state in place. A load has to succeed first, since every change starts
 * from state(), which throws notLoaded until then.
 */
#include "profiles/TessarineProfileStore.h"

#include <QDir>
#include <QFileInfo>
#include <span>

#include "Model/Engine/AtomicFileWriter.h"
#include "Model/Engine/FileError.h"
#include "Model/Engine/RegularFileReader.h"
#include "profiles/ProfileCoding.h"
#include "profiles/ProfileValidation.h"

namespace {

using Error = TessarineProfileStoreError;
using State = TessarineProfileState;

} // namespace

// The store's state and algorithms; touched only on the store's thread.
class TessarineProfileStore::Keeper {
  public:
    Keeper(QString filePath, WriteData writeData, QString missingFolderReason)
        : filePath_(std::move(filePath)), writeData_(std::move(writeData)),
          missingFolderReason_(std::move(missingFolderReason)) {}

    const QString& filePath() const { return filePath_; }

    State load() {
        // Cleared first, so after a failed load state() reports notLoaded instead of an older
        // state, and persist below expects no file.
        loadedState_.reset();
        expectedBytes_.reset();
        std::optional<QByteArray> bytes = readExistingBytes();
        // First start: one profile serves as both default and active. It goes through persist, so
        // a file that has appeared since the read is reported as externalChange and not
        // overwritten.
        if (!bytes) {
            QUuid id = QUuid::createUuid();
            State fresh;
            fresh.defaultProfileID = id;
            fresh.activeProfileID = id;
            fresh.profiles.append({id, QStringLiteral("Default"), TessarineProfileSettings()});
            return persist(fresh);
        }
        State state;
        try {
            // The version is read before the rest, so a file of another version is reported as
            // such and not as a decoding failure.
            qint64 version = profileCoding::decodeVersion(*bytes);
            if (version != 1) {
                throw Error::unsupportedVersion(version);
            }
            state = profileCoding::decode(*bytes);
            profileValidation::validate(state);
        } catch (const Error& error) {
            // Any other store error raised here concerns the file's content, not something the
            // user entered, so it is turned into corruptFile.
            if (error.errorCase() == Error::Case::unsupportedVersion) {
                throw;
            }
            throw Error::corruptFile(userMessage(error));
        } catch (const profileCoding::DecodingError& error) {
            throw Error::corruptFile(userMessage(error));
        }
        // The bytes as read, not a new encoding of the state, so a file laid out differently from
        // encode's output does not look like an external change.
        expectedBytes_ = *bytes;
        loadedState_ = state;
        return state;
    }

    State state() const {
        if (!loadedState_) {
            throw Error(Error::Case::notLoaded);
        }
        return *loadedState_;
    }

    State createProfile(const QString& name, const TessarineProfileSettings& settings, bool makeActive) {
        State next = state();
        // Checked against the state before the new profile is added; nullopt says that no existing
        // profile is being renamed.
        QString trimmed = profileValidation::validatedName(name, std::nullopt, next);
        QUuid id = QUuid::createUuid();
        next.profiles.append({id, trimmed, settings});
        if (makeActive) {
            next.activeProfileID = id;
        }
        return persist(next);
    }

    State renameProfile(const QUuid& id, const QString& name) {
        State next = state();
        // A reference into the copy, so the new name lands in what persist receives; if
        // validatedName throws, the copy is dropped.
        TessarineProfile& profile = find(next, id);
        profile.name = profileValidation::validatedName(name, id, next);
        return persist(next);
    }

    State updateSettings(const QUuid& id, const TessarineProfileSettings& settings) {
        State next = state();
        find(next, id).settings = settings;
        return persist(next);
    }

    State selectProfile(const QUuid& id) {
        State next = state();
        // Called only for its exception: an unknown id ends here and cannot become the active one.
        find(next, id);
        next.activeProfileID = id;
        return persist(next);
    }

    // An unknown id is reported before the last-profile rule is looked at, so it gives
    // profileNotFound even when one profile is left.
    State deleteProfile(const QUuid& id) {
        State next = state();
        find(next, id);
        if (next.profiles.size() < 2) {
            throw Error(Error::Case::cannotDeleteLastProfile);
        }
        next.profiles.removeIf([&](const TessarineProfile& profile) { return profile.id == id; });
        // The active id is repaired before the default, which takes its value from it. With A, B
        // and C, where B is both, deleting B makes A active and then default. If only the default
        // is deleted, the active profile becomes the default.
        if (next.activeProfileID == id) {
            next.activeProfileID = next.profiles.first().id;
        }
        if (next.defaultProfileID == id) {
            next.defaultProfileID = next.activeProfileID;
        }
        return persist(next);
    }

  private:
    static TessarineProfile& find(State& state, const QUuid& id) {
        for (TessarineProfile& profile : state.profiles) {
            if (profile.id == id) {
                return profile;
            }
        }
        throw Error(Error::Case::profileNotFound);
    }

    // The file's bytes, or none when there is no file. Only a regular file is read, so a pipe or
    // a device at the path is refused instead of blocking the store.
    std::optional<QByteArray> readExistingBytes() const {
        // An empty path means there is no place for the file; the reason given at construction is
        // reported.
        if (filePath_.isEmpty()) {
            throw Error::readFailed(missingFolderReason_);
        }
        try {
            std::vector<std::uint8_t> bytes =
                RegularFileReader::readAll(filePath_.toStdString(), static_cast<std::uint64_t>(sizeLimit));
            return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(bytes.size()));
        } catch (const FileError& error) {
            // Only a file that is truly absent may answer nullopt, because load takes that as a
            // first start and writes a new file. All other failures throw.
            switch (error.code()) {
            case FileError::Code::fileReadNoSuchFile:
                if (std::optional<QString> target = danglingLinkTarget()) {
                    // The profiles live elsewhere (a drive that is not mounted): a fresh file here
                    // would replace the user's link, so this is a read failure, not a first start.
                    throw Error::readFailed(
                        QStringLiteral("%1 is a link to %2, which cannot be found. The link has been kept.")
                            .arg(QFileInfo(filePath_).fileName(), *target));
                }
                return std::nullopt;
            case FileError::Code::fileReadTooLarge:
                throw Error::corruptFile(QStringLiteral("The settings file is larger than 4 MiB."));
            default:
                throw Error::readFailed(userMessage(error));
            }
        }
    }

    // What the profiles file links to, when it is a symbolic link.
    std::optional<QString> danglingLinkTarget() const {
        // Does not test whether the target exists: the caller has just been told there is no such
        // file, so a link found here is a dangling one.
        const QFileInfo link(filePath_);
        if (!link.isSymLink()) {
            return std::nullopt;
        }
        return link.symLinkTarget();
    }

    // The only place that writes, used by load's first start and by every change.
    State persist(const State& state) {
        profileValidation::validate(state);
        std::optional<QByteArray> current = readExistingBytes();
        // Compares content, not times, so a rewrite with equal bytes passes. Two empty optionals
        // match on a first start; a file deleted or created since then does not match and gives
        // externalChange.
        if (current != expectedBytes_) {
            throw Error(Error::Case::externalChange);
        }
        QByteArray encoded = profileCoding::encode(state);
        // The same limit applies when reading, so a larger file would be written now and refused
        // as corrupt at the next load.
        if (encoded.size() > sizeLimit) {
            throw Error::invalidSettings(QStringLiteral("The profile settings exceed 4 MiB."));
        }
        try {
            QString folder = QFileInfo(filePath_).absolutePath();
            // mkpath also succeeds when the folder already exists, so this can run before every
            // write.
            if (!QDir().mkpath(folder)) {
                throw Error::writeFailed(QStringLiteral("The folder %1 could not be created.").arg(folder));
            }
            writeData_(encoded, filePath_);
        } catch (const Error&) {
            // Lets the folder error above through as it is, ahead of the broader handlers.
            throw;
        } catch (const FileError& error) {
            throw Error::writeFailed(userMessage(error));
        } catch (const std::exception& error) {
            // The write function can be supplied from outside, so other standard exceptions also
            // become writeFailed.
            throw Error::writeFailed(userMessage(error));
        }
        // Reached only after the write has returned. On a failure both members keep their old
        // values, and the next attempt is compared with the content last known.
        expectedBytes_ = encoded;
        loadedState_ = state;
        return state;
    }

    const QString filePath_;
    const WriteData writeData_;
    const QString missingFolderReason_;
    // Empty until a load succeeds.
    std::optional<State> loadedState_;
    // The file's content as last read or written; empty means that no file is expected.
    std::optional<QByteArray> expectedBytes_;
};

// An empty write function selects writeDurably. An empty path is accepted here and fails only at
// the first load.
TessarineProfileStore::TessarineProfileStore(QString filePath, WriteData writeData,
                                             QString missingFolderReason)
    : keeper_(std::make_shared<Keeper>(std::move(filePath),
                                       writeData ? std::move(writeData) : WriteData(writeDurably),
                                       std::move(missingFolderReason))) {}

TessarineProfileStore::~TessarineProfileStore() = default;

const QString& TessarineProfileStore::filePath() const {
    // Read without the queue, which works because the path is const from construction on.
    return keeper_->filePath();
}

QString TessarineProfileStore::loadFailureText(const TessarineProfileStoreError& error) const {
    // With no path there is no file to name, so the message stands alone.
    if (filePath().isEmpty()) {
        return userMessage(error);
    }
    return userMessage(error) + QStringLiteral("\nProfiles file: ") + QDir::toNativeSeparators(filePath());
}

void TessarineProfileStore::writeDurably(const QByteArray& bytes, const QString& filePath) {
    AtomicFileWriter::write(filePath.toStdString(),
                            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())));
}

QFuture<TessarineProfileStore::StateOutcome> TessarineProfileStore::load() {
    // The task shares ownership of the Keeper, so the state it works on does not depend on the
    // store object; the operations below do the same.
    return platform::offThread<Error>(*queue_, [keeper = keeper_] { return keeper->load(); });
}

QFuture<TessarineProfileStore::StateOutcome> TessarineProfileStore::state() {
    return platform::offThread<Error>(*queue_, [keeper = keeper_] { return keeper->state(); });
}

QFuture<TessarineProfileStore::StateOutcome>
TessarineProfileStore::createProfile(const QString& name, const TessarineProfileSettings& settings,
                                     bool makeActive) {
    // The arguments are copied into the task, as the caller's references may have ended when it
    // runs.
    return platform::offThread<Error>(*queue_, [keeper = keeper_, name, settings, makeActive] {
        return keeper->createProfile(name, settings, makeActive);
    });
}

QFuture<TessarineProfileStore::StateOutcome> TessarineProfileStore::renameProfile(const QUuid& id,
                                                                                  const QString& name) {
    return platform::offThread<Error>(
        *queue_, [keeper = keeper_, id, name] { return keeper->renameProfile(id, name); });
}

QFuture<TessarineProfileStore::StateOutcome>
TessarineProfileStore::updateSettings(const QUuid& id, const TessarineProfileSettings& settings) {
    return platform::offThread<Error>(
        *queue_, [keeper = keeper_, id, settings] { return keeper->updateSettings(id, settings); });
}

QFuture<TessarineProfileStore::StateOutcome> TessarineProfileStore::selectProfile(const QUuid& id) {
    return platform::offThread<Error>(*queue_, [keeper = keeper_, id] { return keeper->selectProfile(id); });
}

QFuture<TessarineProfileStore::StateOutcome> TessarineProfileStore::deleteProfile(const QUuid& id) {
    // The result is the whole state after the change, which shows the caller the profile that took
    // a deleted one's place as active.
    return platform::offThread<Error>(*queue_, [keeper = keeper_, id] { return keeper->deleteProfile(id); });
}
