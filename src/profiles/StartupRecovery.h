#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What a start finds left by a session that did not end in order, made into recovery copies as a
// quit would have made them, and the leftovers of interrupted recovery attempts swept away:
// - each drive journal nobody holds (its session crashed or was killed) becomes a recovery copy:
//   its records applied to the image file, but only while that file still holds the bytes the
//   journal started from; otherwise, or when the journal is damaged anywhere but in a last record
//   cut by the crash, the journal itself is kept in the batch, not applied;
// - each stale disk editor working copy offered by `editorLeftovers` is kept in the same batch;
// - hidden temporary files that a killed quit left in batch folders are removed, and so are batch
//   folders left empty.
// The copies go into one new batch folder of the Recovery folder; the journals and working copies
// are removed only once the batch is written. Runs on any thread; never throws.
namespace startupRecovery {

// Offers each stale working copy: called with its image file, keep answers whether it is kept
// (the caller then removes its folder).
using EditorLeftovers = std::function<void(const std::function<bool(const QString& workingImage)>& keep)>;

struct Places {
    QString journals; // the drive journals' folder
    QString recovery; // the Recovery folder
    EditorLeftovers editorLeftovers;
};

struct Findings {
    QStringList files; // written into the new batch
    // Sentences for the recovery notice: empty when the last session left nothing behind.
    QStringList notes;
};

Findings run(const Places& places);

// The first sentence of a notice about a session that left something behind.
inline const QString unexpectedEndText = QStringLiteral("The last session ended unexpectedly.");

} // namespace startupRecovery
