#!/bin/sh
# One fuzz session: bench/fuzz/run.sh TARGET SECONDS [BUILD_DIR]
#
# Native targets (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer; built with the project):
#   docx xml zip formula doc xls ppt cfb legacy slides
# Node targets (bounded random mutation with V8 block coverage): hwp pdf
#
# The corpus, artifacts and the log live in BUILD_DIR/fuzz-work/TARGET and grow from run to run.
# The last line printed (also appended to BUILD_DIR/fuzz-work/summary.txt) is the session's summary.
# Exit status: 0 for a session without crashes or timeouts, 1 otherwise, 2 for a usage error.
set -eu
target=${1:-}
seconds=${2:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${3:-$root/build}" && pwd)
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 TARGET SECONDS [BUILD_DIR]" >&2; exit 2 ;; esac

work=$build/fuzz-work/$target
mkdir -p "$work/corpus" "$work/artifacts"
log=$work/log.txt
legacy=$build/engines/legacy

# Byte-built DOC, XLS and PPT files from the converter's test builders, and the OOXML packages the
# converter makes of them (seeds for the package readers).
legacy_seeds() {
  [ -d "$legacy/samples" ] || "$legacy/kova_legacy_samples" "$legacy/samples" >/dev/null
  [ -d "$legacy/doc_samples" ] || "$legacy/kova_legacy_doc_samples" "$legacy/doc_samples" >/dev/null
}
package_seeds() {
  legacy_seeds
  out=$build/fuzz-work/packages
  if [ ! -d "$out" ]; then
    mkdir -p "$out"
    for f in "$legacy"/samples/* "$legacy"/doc_samples/*; do
      "$legacy/kova-legacy-convert" "$f" "$out/$(basename "$f").zip" >/dev/null 2>&1 || true
    done
  fi
  echo "$out"
}

# libFuzzer adds what it finds to the first folder named: the corpus, never a seed folder.
native() {
  exe=$1
  shift
  [ -x "$exe" ] || { echo "not built: $exe (configure with clang installed and build the target)" >&2; exit 2; }
  status=0
  # libFuzzer's timeout is wall-clock time: on a loaded machine at nice 19 a unit that needs a
  # fraction of a second can wait that long for the processor (KOVA_FUZZ_TIMEOUT to change).
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} "$exe" -max_total_time="$seconds" -timeout="${KOVA_FUZZ_TIMEOUT:-60}" \
    -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$@" >"$log" 2>&1 || status=$?
  # libFuzzer's own figures: instrumented edges, the last status line, the final stats.
  edges=$(sed -n 's/^INFO: Loaded 1 modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -n 1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  corp=$(echo "$last" | sed -n 's/.* corp: \([0-9]*\).*/\1/p')
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
  # Each finding is written as an artifact: crash-, oom-, leak- or timeout-.
  crashes=$(grep -c -E 'Test unit written to .*/(crash|oom|leak)-' "$log" || true)
  timeouts=$(grep -c 'Test unit written to .*/timeout-' "$log" || true)
  [ "$status" -eq 0 ] || [ "$crashes" -gt 0 ] || [ "$timeouts" -gt 0 ] || crashes=1
  summary="$target seconds=${took:-?} execs=${execs:-?} exec/s=${rate:-?} edges=${cov:-?}/${edges:-?} features=${ft:-?} corpus=${corp:-?} crashes=$crashes timeouts=$timeouts"
}

fz=$build/engines
case "$target" in
  docx) native "$fz/writer/fuzz/kova_writer_fuzz" -max_len=200000 "$root/engines/writer/fuzz/seeds" "$(package_seeds)" ;;
  xml) native "$fz/common/xml/fuzz/kova_xml_fuzz" -max_len=65536 -dict="$root/engines/common/xml/fuzz/xml.dict" \
         "$root/engines/common/xml/fuzz/seeds" ;;
  zip) native "$fz/common/zip/fuzz/kova_zip_fuzz" -max_len=65536 "$root/engines/writer/fuzz/seeds" "$(package_seeds)" ;;
  slides) native "$fz/slides/fuzz/kova_slides_fuzz" -max_len=65536 "$root/engines/writer/fuzz/seeds" "$(package_seeds)" ;;
  formula) native "$fz/formula/fuzz/kova_formula_fuzz" -max_len=2100 \
             -dict="$root/engines/formula/tests/fuzz/formula.dict" "$root/engines/formula/tests/fuzz/seeds" ;;
  doc | xls | ppt | cfb | legacy)
    legacy_seeds
    exe=$legacy/fuzz/kova_${target}_fuzz
    native "$exe" -max_len=65536 "$legacy/samples" "$legacy/doc_samples" ;;
  hwp | pdf)
    status=0
    node "$root/bench/fuzz/node/run.mjs" --target "$target" --seconds "$seconds" --work "$work" >"$log" 2>&1 || status=$?
    summary=$(tail -n 1 "$log")
    case "$summary" in "$target "*) ;; *) summary="$target crashes=1 timeouts=0 (the harness failed; see $log)" ;; esac
    ;;
  *) echo "unknown target: $target" >&2; sed -n '2,8p' "$0" >&2; exit 2 ;;
esac

echo "$summary"
echo "$(date -u +%Y-%m-%dT%H:%MZ) $summary" >>"$build/fuzz-work/summary.txt"
case "$summary" in *" crashes=0 timeouts=0"*) exit 0 ;; *) exit 1 ;; esac
