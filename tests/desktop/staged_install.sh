#!/usr/bin/env bash
# Installs the build into temporary DESTDIRs and checks what a desktop sees there: exactly
# the expected files, a valid desktop entry, the MIME rule typing a pack without its
# extension, the thumbnailer entry, the plugin read by a Qt program; and the Debian package,
# checked by lintian where it is installed.
# Usage: staged_install.sh BUILD_DIR PROBE MAKE_PACK QT_PLUGIN_SUBDIR
set -euo pipefail
build=$1 probe=$2 make_pack=$3 plugins=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log"; exit 1; }

# Exactly these files: no test or benchmark program comes along.
expected=(
  usr/bin/mivo usr/bin/mivo-convert usr/bin/mivo-thumbnailer
  "usr/$plugins/imageformats/libqpcd.so"
  usr/share/applications/org.mivo.Mivo.desktop
  usr/share/doc/mivo/copyright usr/share/doc/mivo/changelog.gz
  usr/share/icons/hicolor/scalable/apps/org.mivo.Mivo.svg
  usr/share/man/man1/mivo.1.gz usr/share/man/man1/mivo-convert.1.gz usr/share/man/man1/mivo-thumbnailer.1.gz
  usr/share/mime/packages/org.mivo.Mivo.xml
  usr/share/thumbnailers/mivo.thumbnailer
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/org.mivo.Mivo.png")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$stage" && find . -type f -printf '%P\n' | sort) \
  || fail "installed files differ from the list above (< missing, > unexpected)"
# The manifest names every one of them, so that removing what it lists uninstalls all.
diff <(printf '%s\n' "${expected[@]}" | sort) <(sed "s|^/||" "$build/install_manifest.txt" | sort) \
  || fail "install_manifest.txt differs from the installed files"

for size in 16 22 24 32 48 64 128 256; do
  file "$stage/usr/share/icons/hicolor/${size}x${size}/apps/org.mivo.Mivo.png" | grep -q "PNG image data, $size x $size" \
    || fail "icon $size is not a $size-pixel PNG"
done
for page in mivo mivo-convert mivo-thumbnailer; do
  MANWIDTH=80 man -l "$stage/usr/share/man/man1/$page.1.gz" 2>&1 | grep -q "^NAME" || fail "man page $page does not render"
done

# Each man page knows exactly the long options that its program's --help lists; when an
# option comes or goes, desktop/man/PROGRAM.1 needs the same change.
long_options() { grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u; }
for program in mivo mivo-convert mivo-thumbnailer; do
  diff <("$stage/usr/bin/$program" --help | long_options) \
    <(LC_ALL=C MANWIDTH=200 man -l "$stage/usr/share/man/man1/$program.1.gz" 2>/dev/null | long_options) \
    || fail "man page of $program and its --help name different options (< --help only, > man page only)"
done

entry=$stage/usr/share/applications/org.mivo.Mivo.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
for line in 'Type=Application' 'Exec=mivo %f' 'TryExec=mivo' 'Icon=org.mivo.Mivo' 'MimeType=image/x-photo-cd;' \
  'Categories=Graphics;Viewer;'; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks '$line'"
done

thumbnailer=$stage/usr/share/thumbnailers/mivo.thumbnailer
for line in 'TryExec=/usr/bin/mivo-thumbnailer' 'Exec=/usr/bin/mivo-thumbnailer -s %s %i %o' 'MimeType=image/x-photo-cd;'; do
  grep -qxF "$line" "$thumbnailer" || fail "thumbnailer entry lacks '$line'"
done
# The entry follows the prefix given at install time, not the one configured.
DESTDIR=$work/opt cmake --install "$build" --prefix /opt/mivo >/dev/null
grep -qxF 'Exec=/opt/mivo/bin/mivo-thumbnailer -s %s %i %o' "$work/opt/opt/mivo/share/thumbnailers/mivo.thumbnailer" \
  || fail "thumbnailer entry under --prefix /opt/mivo does not name /opt/mivo/bin"

# The MIME rule: a pack without its extension, and a file that is not a pack.
update-mime-database "$stage/usr/share/mime" >"$work/mime.log" 2>&1 || { cat "$work/mime.log"; fail "update-mime-database failed"; }
"$make_pack" --level 3 --orientation 1 "$work/IMG0001"
head -c 4096 /dev/urandom >"$work/noise"
cp "$work/IMG0001" "$work/photo.pcd"
export XDG_DATA_HOME=$work/nothing XDG_CONFIG_HOME=$work/nothing
for dirs in "$stage/usr/share" "$stage/usr/share:/usr/share"; do
  type=$(XDG_DATA_DIRS=$dirs "$probe" mime "$work/IMG0001")
  [ "$type" = image/x-photo-cd ] || fail "extensionless pack typed '$type' with XDG_DATA_DIRS=$dirs"
  type=$(XDG_DATA_DIRS=$dirs "$probe" mime "$work/noise")
  [ "$type" != image/x-photo-cd ] || fail "noise typed as a pack with XDG_DATA_DIRS=$dirs"
done
if command -v gio >/dev/null; then
  type=$(XDG_DATA_DIRS="$stage/usr/share:/usr/share" gio info -a standard::content-type "$work/IMG0001" \
    | sed -n 's/.*standard::content-type: //p')
  [ "$type" = image/x-photo-cd ] || fail "GIO types the extensionless pack '$type'"
fi

# The installed plugin, found through Qt's plugin path as an application finds it.
read_back=$(QT_PLUGIN_PATH="$stage/usr/$plugins" "$probe" read "$work/IMG0001") || fail "staged plugin cannot read a pack"
[ "$read_back" = "pcd 512x768 3" ] || fail "staged plugin read '$read_back', not 'pcd 512x768 3'"

# The Debian package: the same files, its dependencies worked out from what they link.
if (cd "$work" && cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1); then
  deb=$(ls "$work"/deb/*.deb)
  diff <(printf '%s\n' "${expected[@]}" | sort) <(dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ { sub("^\\./", "", $6); print $6 }' | sort) \
    || fail "the package's files differ from the list above"
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libqt6gui6 libqt6widgets6 libstdc++6 libc6; do
    [[ $depends == *"$lib "* ]] || fail "package does not depend on $lib: $depends"
  done
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/thumbnailers/mivo.thumbnailer \
    | grep -qxF 'Exec=/usr/bin/mivo-thumbnailer -s %s %i %o' || fail "the package's thumbnailer entry does not name /usr/bin"
  # Debian's own checks: no error and no warning (notes of kind I: may stay).
  if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
      || { cat "$work/lintian.log" >&2; fail "lintian finds errors or warnings in the package"; }
  else
    echo "staged install: lintian is not installed, the package's lintian check is skipped"
  fi
else
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
fi

[ $failed -eq 0 ] && echo "staged install: all checks passed"
exit $failed
