#!/usr/bin/env bash
# Start-up to the first page's DOMContentLoaded: the program's path against a bare WebKitGTK window on the
# same page, alternated in one run under one virtual display. Usage: bench/startup/run.sh [build dir]
set -euo pipefail
build=${1:-build}
page_dir=$(mktemp -d)
trap 'rm -rf "$page_dir"' EXIT
cat > "$page_dir/index.html" <<'HTML'
<!doctype html><html lang="ko"><head><meta charset="utf-8"><title>KOVA Suite</title>
<link rel="stylesheet" href="style.css"><script src="app.js"></script></head>
<body><h1>KOVA Suite</h1><p id="s">…</p></body></html>
HTML
echo 'body{font:16px sans-serif;background:#f6f4ef}' > "$page_dir/style.css"
echo 'document.addEventListener("DOMContentLoaded",()=>{document.getElementById("s").textContent="준비됨"});' > "$page_dir/app.js"
export XDG_DATA_HOME="$page_dir/data" XDG_CONFIG_HOME="$page_dir/config"
"$(dirname "$0")/../../tests/support/with-display.sh" hyperfine -N -w 2 -r "${RUNS:-15}" \
  -n program "$build/bench/startup/bench_kova_startup $page_dir" \
  -n bare "$build/bench/startup/bench_bare_webview $page_dir/index.html"
