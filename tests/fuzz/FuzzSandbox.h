#pragma once

// Keeps a fuzz process from changing anything outside the folders it owns.
//
// The engine and the text commands act on host paths that come from the input (remote files,
// named objects, "ts disk create/write" with any path). Inputs are arbitrary and the machine is
// shared, so before the first input the process restricts itself with Landlock: files may be
// written, made, renamed or removed only beneath the fuzz workspace and the folders libFuzzer
// writes to (the output corpus and the artifact prefix's folder); reading stays allowed
// everywhere. Where the kernel supports it, TCP binds and connects are refused as well. The
// restriction holds for the rest of the process and cannot be lifted.

namespace fuzzsupport {

// The exit status of a target that cannot sandbox itself; run.sh reports the target as skipped.
constexpr int kSandboxUnavailable = 77;

// Restricts the process as described above, taking the libFuzzer arguments to find the corpus
// and artifact folders. Without Landlock the process prints why and exits with
// kSandboxUnavailable: running without the restriction could harm the machine.
void restrictWritesToWorkspace(int argc, char** argv);

} // namespace fuzzsupport
