#pragma once

#include "BackendFrame.h"
#include "YarrowDiskImageEditorError.h"

// The disk editor's only way to read and change disk images. A class of static methods only:
// no instances and no state between calls. Its one caller, the editor's store, names a private
// file (the working image or the volume file) in every call; each method reads that file
// afresh, validates the whole volume before it uses it, runs inside `perform` (BackendFrame.h)
// and reports any failure as one YarrowDiskImageEditorError with one sentence.
//
// The methods build on the shared pieces next to this file: the records (Volume, ByteRange,
// Image, Node, OpenPath), the names and paths (EntryNames.h), the private files
// (PrivateFiles.h) and the failures (BackendFailure.h).
class YarrowDiskImageEditorBackend {
  public:
    YarrowDiskImageEditorBackend() = delete;
};
