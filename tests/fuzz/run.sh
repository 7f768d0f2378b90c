#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (see tests/fuzz/README.md).
#
#   run.sh regress BUILD [TARGET...]          every regression input, generated seed and real
#                                             fixture once through each target
#   run.sh fuzz BUILD SECONDS [TARGET...]     each target fuzzes for SECONDS from its seeds and
#                                             prints its executions per second and coverage
#
# BUILD is the fuzz build folder (configured with -DTESSARINE_FUZZ=ON). A finding (crash,
# sanitizer report, broken engine invariant, timeout, memory cap) stops the run with a non-zero
# status and leaves the input in BUILD/fuzz-artifacts/.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
fixtures="${TESSARINE_FIXTURES:-$here/../../../shared/fixtures}"
mode="${1:?mode: regress or fuzz}"
build="$(cd "${2:?build folder}" && pwd)"
shift 2
seconds=0
if [ "$mode" = fuzz ]; then
  seconds="${1:?seconds}"
  shift
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/tests/fuzz/*_fuzzer; do
    [ -x "$t" ] && targets+=("$(basename "$t")")
  done
fi

# Options of every run, then per target: the disk library and the engine print to the standard
# streams (closed to keep the output short; sanitizer and invariant reports still show), and
# engine sessions stay short enough to be mutated usefully.
# libFuzzer ends with 77 on a finding by default, the status a target uses when it cannot sandbox
# itself: findings end with 1 instead, so they fail the run and are never read as a skip.
# FUZZ_SEED fixes the mutations' seed, so a brief run (CI's) gives the same inputs each time and a
# finding can be run again; 0, the default, draws a new seed each run.
common=(-timeout=60 -rss_limit_mb=2560 -malloc_limit_mb=1024 -print_final_stats=1 -error_exitcode=1 -timeout_exitcode=1
  -seed="${FUZZ_SEED:-0}")
options_for() {
  case "$1" in
    disk_image_fuzzer | volume_fuzzer) echo "-close_fd_mask=3" ;;
    host_send_fuzzer) echo "-close_fd_mask=1 -max_len=4096 -len_control=0" ;;
    api_command_fuzzer) echo "-close_fd_mask=1 -max_len=2048 -dict=$build/fuzz-seeds/api_command_fuzzer.dict" ;;
    # The peer's stream is written whole into a socket before it is read: it must fit the buffer.
    companion_frame_fuzzer) echo "-close_fd_mask=1 -max_len=65536" ;;
    *) echo "-close_fd_mask=1" ;;
  esac
}

# Leaks reported inside libraries the program does not build (see the suppression file).
export LSAN_OPTIONS="suppressions=$here/lsan-qtpdf.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Inputs run once in regress mode: the repository's regression inputs, the generated seeds and,
# for the disk library and the editor backend, the whole real images, and for the text manual
# reader the real manuals.
inputs_for() {
  local target="$1"
  local folders=("$here/regressions/$target" "$build/fuzz-seeds/$target")
  case "$target" in
    disk_image_fuzzer) folders+=("$fixtures/os9" "$fixtures/decb" "$fixtures/containers") ;;
    volume_fuzzer) folders+=("$fixtures/os9" "$fixtures/decb") ;;
    manual_text_fuzzer | manual_pdf_fuzzer) folders+=("$fixtures/docs") ;;
  esac
  for f in "${folders[@]}"; do
    [ -d "$f" ] && find "$f" -maxdepth 1 -type f ! -name '.*' ! -name '*.md'
  done
}

# The status of a target that cannot sandbox itself (FuzzSandbox.h): reported, not failed.
sandbox_unavailable=77

mkdir -p "$build/fuzz-artifacts"
status=0
for target in "${targets[@]}"; do
  exe="$build/tests/fuzz/$target"
  read -r -a extra <<<"$(options_for "$target")"
  artifacts=(-artifact_prefix="$build/fuzz-artifacts/$target-")
  case "$mode" in
    regress)
      mapfile -t files < <(inputs_for "$target" | sort)
      echo "== $target: ${#files[@]} inputs"
      [ ${#files[@]} -gt 0 ] || continue
      code=0
      "$exe" "${common[@]}" "${extra[@]}" "${artifacts[@]}" "${files[@]}" \
        >"$build/fuzz-artifacts/$target.regress.log" 2>&1 || code=$?
      if [ $code -eq $sandbox_unavailable ]; then
        echo "== $target: SKIPPED ($(tail -n 1 "$build/fuzz-artifacts/$target.regress.log"))"
      elif [ $code -ne 0 ]; then
        tail -n 60 "$build/fuzz-artifacts/$target.regress.log"
        echo "== $target: FAILED on a regression input"
        status=1
      fi
      ;;
    fuzz)
      corpus="$build/fuzz-corpus/$target"
      mkdir -p "$corpus"
      seeds=()
      for f in "$here/regressions/$target" "$build/fuzz-seeds/$target"; do
        [ -d "$f" ] && seeds+=("$f")
      done
      log="$build/fuzz-artifacts/$target.fuzz.log"
      code=0
      "$exe" "${common[@]}" "${extra[@]}" "${artifacts[@]}" -max_total_time="$seconds" \
        "$corpus" "${seeds[@]}" >"$log" 2>&1 || code=$?
      if [ $code -eq $sandbox_unavailable ]; then
        echo "== $target: SKIPPED ($(tail -n 1 "$log"))"
      elif [ $code -eq 0 ]; then
        done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)"
        rate="$(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}' || true)"
        echo "== $target: ${seconds}s, ${rate:-?} exec/s, $(sed -E 's/.*(cov: [0-9]+ ft: [0-9]+).*/\1/' <<<"$done_line")"
      else
        tail -n 80 "$log"
        echo "== $target: FINDING (input saved under $build/fuzz-artifacts/)"
        status=1
      fi
      ;;
    *)
      echo "unknown mode $mode" >&2
      exit 2
      ;;
  esac
done
exit $status
