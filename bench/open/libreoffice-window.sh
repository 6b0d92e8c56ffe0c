#!/usr/bin/env bash
# LibreOffice with its window, for the bench only: the machine carries the no-window packages (for
# conversions), which cannot open a window, and swapping them would disturb everything else using
# LibreOffice. So the window packages of the same version are downloaded (apt-get download) and unpacked
# into DIR, untouched by the system's packages. Prints the path of its soffice.
# Usage: bench/open/libreoffice-window.sh DIR
set -euo pipefail
dir=$(realpath -m "${1:?usage: $0 DIR}")
soffice="$dir/tree/usr/lib/libreoffice/program/soffice"
if [ ! -x "$soffice" ]; then
  mkdir -p "$dir/debs" "$dir/tree"
  (cd "$dir/debs" && apt-get download -q libreoffice-core libreoffice-common libreoffice-writer libreoffice-calc \
     libreoffice-impress libreoffice-draw libreoffice-style-colibre libreoffice-base-core ure uno-libs-private libzxing2 \
     libuno-cppu3 libuno-cppuhelpergcc3-3 libuno-purpenvhelpergcc3-3 libuno-sal3 libuno-salhelpergcc3-3 >&2)
  for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$dir/tree"; done
  # Absolute links to files that DIR holds point into DIR, so the program finds its own set-up files
  # beside its libraries and never the system's.
  find "$dir/tree" -type l -lname '/*' | while read -r link; do
    target=$(readlink "$link")
    if [ -e "$dir/tree$target" ]; then ln -sfn "$dir/tree$target" "$link"; fi
  done
  # The packages' set-up step copies the configuration into /etc; here it stays inside DIR.
  shared="$dir/tree/usr/lib/libreoffice/share"
  rm -f "$shared/registry"
  cp -a "$shared/.registry" "$shared/registry"
  sed -i "s#file:///usr/lib/libreoffice#file://$dir/tree/usr/lib/libreoffice#; s#file:///etc/libreoffice/registry#file://$shared/registry#g" \
    "$dir/tree/usr/lib/libreoffice/program/fundamentalrc"
fi
echo "$soffice"
# Run it with LD_LIBRARY_PATH=$dir/tree/usr/lib/libreoffice/program:$dir/tree/usr/lib/x86_64-linux-gnu (its libraries first).
