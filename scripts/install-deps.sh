#!/usr/bin/env bash
# Installs the Debian and npm packages the build and the tests need. Quick when everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  clang lld libclang-rt-dev llvm
  libgtest-dev libgmock-dev googletest
  libwebkit2gtk-4.1-dev libgtk-3-dev webkit2gtk-driver
  libbrotli-dev brotli nlohmann-json3-dev libssl-dev libicu-dev libpng-dev
  libcurl4-openssl-dev libsodium-dev libgumbo-dev libxtst-dev
  emscripten
  xvfb xauth dbus-x11 imagemagick hyperfine x11-utils xdg-utils openbox
  shared-mime-info desktop-file-utils gtk-update-icon-cache libgtk-3-bin libglib2.0-bin
  chromium
  fonts-noto-cjk
  python3-docx libreoffice-writer-nogui
  python3-xlwt python3-xlrd python3-openpyxl python3-pil libreoffice-calc-nogui
  libreoffice-impress-nogui libreoffice-math-nogui poppler-utils unzip
  python3-fonttools qpdf python3-reportlab
  pandoc gnumeric
)

need_apt=()
for p in "${DEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need_apt+=("$p")
done
if [ ${#need_apt[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "installing Debian packages: ${need_apt[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${need_apt[@]}"
fi

if [ -f web/package-lock.json ]; then
  stamp=web/node_modules/.lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s web/package-lock.json "$stamp"; then
    (cd web && npm ci --no-audit --no-fund --loglevel=error)
    cp web/package-lock.json "$stamp"
  fi
fi
