#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What a start finds left by a session that did not end in order, made into recovery copies as a
// quit would have made them, and the leftovers of interrupted recovery attempts swept away:
// - each drive journal nobody holds (its session crashed or was killed) is dealt with as the
//   keeper of guest changes decides (leftJournal::decide in GuestChangeKeeper.h): applied to its
//   image file as a recovery copy while that file holds the bytes the journal started from; left
//   waiting in the journals' folder while the file cannot be read (missing, unmounted), until the
//   first start at which it can; kept in the batch beside a copy of the file as it is now with the
//   journal's sectors over it when the file changed; kept in the batch when damaged;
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
    // Whether the last session left something behind (rather than only changes that waited for
    // their image file since an earlier start).
    bool crashed = false;
};

Findings run(const Places& places);

// The first sentence of a notice about a session that left something behind.
inline const QString unexpectedEndText = QStringLiteral("The last session ended unexpectedly.");

} // namespace startupRecovery
