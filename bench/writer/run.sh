#!/usr/bin/env bash
# Opening a 300-page DOCX in the Writer engine (WebAssembly build, worker, Node) against LibreOffice
# converting the same file to ODT, alternated in one run; then the engine's memory for that open.
# Usage: bench/writer/run.sh [build dir]   (RUNS=n for more runs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
doc="$work/bench.docx"
/usr/bin/python3 "$here/make_doc.py" "$doc"
# LibreOffice with a private profile, started once before timing so its first-start work is not counted.
lo=(env HOME="$work/lo" soffice "-env:UserInstallation=file://$work/lo/profile" --headless --norestore
    --convert-to odt --outdir "$work/odt" "$doc")
"${lo[@]}" >/dev/null 2>&1
hyperfine -N -w 1 -r "${RUNS:-5}" \
  -n engine "node $here/open.mjs $build $doc" \
  -n libreoffice "${lo[*]}"
node "$here/engine_memory.mjs" "$build" "$doc"
/usr/bin/time -f 'whole process: %M KiB peak' node "$here/open.mjs" "$build" "$doc"
/usr/bin/time -f 'engine started, nothing opened: %M KiB peak' node "$here/open.mjs" "$build" "$doc" --baseline
