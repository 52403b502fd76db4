#!/usr/bin/env bash
# Builds the Debian package from a finished build tree and checks what it holds and what it
# pulls in: the program, its desktop entry (valid), its icon at both sizes, and dependencies on
# the libraries it loads.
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
for path in ./usr/bin/swept-surface \
            ./usr/share/applications/swept-surface.desktop \
            ./usr/share/icons/hicolor/16x16/apps/swept-surface.png \
            ./usr/share/icons/hicolor/32x32/apps/swept-surface.png; do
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

dpkg-deb -x "$deb" "$out/root"
desktop-file-validate "$out/root/usr/share/applications/swept-surface.desktop" || failed=1
for size in 16 32; do
    file "$out/root/usr/share/icons/hicolor/${size}x${size}/apps/swept-surface.png" |
        grep -q "PNG image data, $size x $size" || { echo "icon $size is not a ${size}px PNG"; failed=1; }
done
exit "$failed"
