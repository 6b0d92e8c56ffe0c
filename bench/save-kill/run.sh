#!/usr/bin/env bash
# kill -9 at random moments while DOCX, XLSX, PPTX and Markdown documents are saved in place.
# The office documents are made by LibreOffice, each in an old and a new version.
# Usage: bench/save-kill/run.sh [build dir] [tries per format]
set -euo pipefail
build=$(realpath "${1:-build}")
tries=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

paragraphs() { for i in $(seq 1 "$1"); do echo "Paragraph $i of the $2 version: the quick brown fox jumps over the lazy dog."; done; }
rows() { echo "item,amount"; for i in $(seq 1 "$1"); do echo "row $i,$((i * $2))"; done; }
deck() {
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation"><office:body><office:presentation>'
  for i in $(seq 1 "$1"); do
    echo "<draw:page draw:name=\"s$i\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box><text:p>Slide $i, $2 version</text:p></draw:text-box></draw:frame></draw:page>"
  done
  echo '</office:presentation></office:body></office:document>'
}

for v in old new; do
  n=$([ $v = old ] && echo 3000 || echo 5000)
  mkdir -p $v
  paragraphs $n $v > $v/report.txt
  rows $((n * 4)) $([ $v = old ] && echo 3 || echo 7) > $v/book.csv
  deck $((n / 20)) $v > $v/deck.fodp
  paragraphs $((n * 20)) $v | sed '1s/^/# Notes\n\n/' > $v/notes.md
  soffice -env:UserInstallation=file://$work/profile --headless --norestore --convert-to docx --outdir $v $v/report.txt > /dev/null 2>&1
  soffice -env:UserInstallation=file://$work/profile --headless --norestore --convert-to xlsx --outdir $v $v/book.csv > /dev/null 2>&1
  soffice -env:UserInstallation=file://$work/profile --headless --norestore --convert-to pptx --outdir $v $v/deck.fodp > /dev/null 2>&1
done

"$build/bench/save-kill/kova_save_kill" "$tries" "$work/run" \
  old/report.docx new/report.docx old/book.xlsx new/book.xlsx old/deck.pptx new/deck.pptx old/notes.md new/notes.md
