#pragma once

#include <QFuture>
#include <QSet>
#include <QString>
#include <memory>

#include "Model/Engine/FileError.h"
#include "common/Outcome.h"
#include "platform/OffThread.h"

// The record of dismissed recovery batches. A batch is a folder of the Recovery folder named by a
// UUID that holds at least one regular file; dismissing the notice writes the names of the batches
// present at that moment into the acknowledgements file, so only later batches are pending.
// Operations run one at a time on the record's own thread.
class TessarineRecoveryAcknowledgements {
  public:
    using Names = QSet<QString>;
    using NamesOutcome = common::Outcome<Names, FileError>;
    using DoneOutcome = common::Outcome<common::Done, FileError>;

    static constexpr qint64 sizeLimit = 1024 * 1024;

    TessarineRecoveryAcknowledgements(QString root, QString file);

    const QString& root() const { return root_; }
    const QString& file() const { return file_; }

    QFuture<NamesOutcome> batches();
    QFuture<NamesOutcome> acknowledged();
    // Batches not acknowledged.
    QFuture<NamesOutcome> pendingBatches();
    // Records the given batches with the earlier ones, keeping only batches that still exist.
    QFuture<DoneOutcome> acknowledge(Names names);

    // The same steps on the calling thread; they throw FileError.
    static Names batchesIn(const QString& root);
    static Names acknowledgedIn(const QString& file);
    static void acknowledgeIn(const QString& root, const QString& file, const Names& names);

  private:
    QString root_;
    QString file_;
    std::unique_ptr<platform::WorkPool> queue_;
};
