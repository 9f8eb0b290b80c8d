#!/usr/bin/env bash
# Installs the Debian packages that Mivo needs, if any are missing.
# Usage: scripts/install-deps.sh [--viewer | --test] [PACKAGE...]
#   --viewer  what building and running the programs needs (run.sh asks for this)
#   --test    that and what the tests need (the default; test.sh asks for this)
#   PACKAGE   extra packages a caller needs (the screenshot script adds Xvfb and friends)
# apt's own output goes to a log that is shown only when the install fails.
set -euo pipefail

viewer=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev
  libjpeg62-turbo-dev libtiff-dev
  liblcms2-dev libdeflate-dev libexif-dev
  libcdio-dev libiso9660-dev
  # mivo-convert's manifests: SHA-256 from libcrypto, and the JSON reader of --verify.
  libssl-dev nlohmann-json3-dev
  # rsvg-convert renders the icon's PNGs from its SVG.
  librsvg2-bin
)
tests=(
  clang
  libgtest-dev libgmock-dev libbenchmark-dev
  # The tests read back what the writers wrote; tiffinfo reads our TIFF files too.
  libpng-dev libtiff-tools
  # Disc images, the desktop files, the MIME database, a shelf of discs spread over GNU
  # parallel.
  xorriso desktop-file-utils shared-mime-info file parallel
  dosfstools fusefat
  # The metadata tests: the XMP parsed by libxml2, and ExifTool's reading of the files.
  libxml2-dev libimage-exiftool-perl
  # The staged install test: man renders the man pages, dpkg-dev's dpkg-shlibdeps gives
  # the .deb its dependencies, lintian checks the .deb.
  man-db
  dpkg-dev
  lintian
)

packages=("${viewer[@]}")
case "${1:-}" in
--viewer) shift ;;
--test) packages+=("${tests[@]}"); shift ;;
*) packages+=("${tests[@]}") ;;
esac
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps.sh: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps.sh: the install failed" >&2
  exit 1
fi
