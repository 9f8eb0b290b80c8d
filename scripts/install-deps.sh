#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Mivo need, if any are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev
  libpng-dev libjpeg62-turbo-dev libtiff-dev
  liblcms2-dev libdeflate-dev
  libcdio-dev libiso9660-dev
  # mivo-convert's manifests: SHA-256 from libcrypto, and the JSON reader of --verify.
  libssl-dev nlohmann-json3-dev
  # Used by the tests: disc images, the desktop files, the MIME database, a shelf of
  # discs spread over GNU parallel.
  xorriso desktop-file-utils shared-mime-info file parallel
  dosfstools fusefat
  # The staged install test: man renders the man pages, dpkg-dev's dpkg-shlibdeps gives
  # the .deb its dependencies.
  man-db
  dpkg-dev
)
# Extra packages a caller asks for (the screenshot script adds Xvfb and friends).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
