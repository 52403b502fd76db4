#!/usr/bin/env bash
# Builds the Debian package from a finished build tree and checks what it holds and what it
# pulls in: the program (stripped), its desktop entry (valid), its icon at both sizes, the
# manual page, changelog, copyright and AppStream metadata (valid), dependencies on the
# libraries it loads; and that Debian's package checker, lintian, finds no error or warning.
#   check_package.sh BUILD_DIR
set -euo pipefail
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
deb="$(ls "$out"/*.deb)"
echo "package: $(basename "$deb")"

failed=0
contents="$(dpkg-deb -c "$deb")"
metainfo=./usr/share/metainfo/invalid.swept_surface.SweptSurface.metainfo.xml
for path in ./usr/bin/swept-surface \
            ./usr/share/applications/swept-surface.desktop \
            ./usr/share/icons/hicolor/16x16/apps/swept-surface.png \
            ./usr/share/icons/hicolor/32x32/apps/swept-surface.png \
            ./usr/share/man/man1/swept-surface.1.gz \
            ./usr/share/doc/swept-surface/changelog.gz \
            ./usr/share/doc/swept-surface/copyright \
            "$metainfo"; do
    if ! grep -q " $path\$" <<<"$contents"; then
        echo "missing from the package: $path"
        failed=1
    fi
done

depends="$(dpkg-deb -f "$deb" Depends)"
echo "depends: $depends"
for package in libqt6widgets6 libqt6gui6 libopengl0 libglu1-mesa qt6-qpa-plugins libgl1-mesa-dri; do
    if ! grep -Eq "(^|, )$package( |,|$)" <<<"$depends"; then
        echo "the package does not depend on $package"
        failed=1
    fi
done

recommends="$(dpkg-deb -f "$deb" Recommends)"
grep -Eq "(^|, )qt6-wayland( |,|$)" <<<"$recommends" ||
    { echo "the package does not recommend qt6-wayland: '$recommends'"; failed=1; }

dpkg-deb -x "$deb" "$out/root"
desktop-file-validate "$out/root/usr/share/applications/swept-surface.desktop" || failed=1
appstreamcli validate --no-net "$out/root/$metainfo" || failed=1
file "$out/root/usr/bin/swept-surface" | grep -q ", stripped" ||
    { echo "the program is not stripped"; failed=1; }

# An override would have to sit in the package with a one-line reason; there is none.
if ! lintian --fail-on error,warning "$deb"; then
    echo "lintian found errors or warnings in the package"
    failed=1
fi
for size in 16 32; do
    file "$out/root/usr/share/icons/hicolor/${size}x${size}/apps/swept-surface.png" |
        grep -q "PNG image data, $size x $size" || { echo "icon $size is not a ${size}px PNG"; failed=1; }
done
exit "$failed"
