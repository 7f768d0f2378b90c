#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include "common/Outcome.h"
#include "platform/OffThread.h"
#include "profiles/TessarineProfileState.h"
#include "profiles/TessarineProfileStoreError.h"

// Owns the profiles file. It loads it (creating it with one profile "Default" when absent), hands
// out the state and applies every change by validating the whole new state and rewriting the whole
// file. It never overwrites a file whose bytes are no longer those it last read or wrote, and never
// recreates a file that was deleted under it.
//
// Operations run one at a time on the store's own thread; each answers a future of its outcome.
class TessarineProfileStore {
  public:
    using StateOutcome = common::Outcome<TessarineProfileState, TessarineProfileStoreError>;
    // Writes the encoded file; throws on failure. Called on the store's thread.
    using WriteData = std::function<void(const QByteArray& bytes, const QString& filePath)>;

    static constexpr qint64 sizeLimit = 4 * 1024 * 1024;

    // An empty path means there is no folder for the profiles: loading fails with the reason.
    explicit TessarineProfileStore(QString filePath, WriteData writeData = {},
                                   QString missingFolderReason = QString());
    ~TessarineProfileStore();
    TessarineProfileStore(const TessarineProfileStore&) = delete;
    TessarineProfileStore& operator=(const TessarineProfileStore&) = delete;

    const QString& filePath() const;
    // A failure of load() as the user reads it: its description and where the file is.
    QString loadFailureText(const TessarineProfileStoreError& error) const;

    QFuture<StateOutcome> load();
    QFuture<StateOutcome> state();
    // makeActive also makes the new profile the active one.
    QFuture<StateOutcome> createProfile(const QString& name, const TessarineProfileSettings& settings,
                                        bool makeActive);
    QFuture<StateOutcome> renameProfile(const QUuid& id, const QString& name);
    QFuture<StateOutcome> updateSettings(const QUuid& id, const TessarineProfileSettings& settings);
    QFuture<StateOutcome> selectProfile(const QUuid& id);
    QFuture<StateOutcome> deleteProfile(const QUuid& id);

    // The durable atomic writer.
    static void writeDurably(const QByteArray& bytes, const QString& filePath);

    class Keeper;

  private:
    std::shared_ptr<Keeper> keeper_;
    std::unique_ptr<platform::WorkPool> queue_ = platform::WorkPool::serial();
};
