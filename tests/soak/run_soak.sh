#!/usr/bin/env bash
# Runs a soak command (soak.cpp's driver, with its arguments) against one display server, which
# it starts and stops: the program then runs as a session of that server would start it, with
# Qt's own choice of platform and Qt's own frame-callback timeout.
#
#   run_soak.sh SERVER DIR -- SOAK [ARGS...]
#
# SERVER: x11 (an Xvfb of its own), or weston, sway, mutter or kwin, each nested in an Xvfb of
# its own whose pointer and screen the driver uses; DIR holds the server's files.
set -euo pipefail
server="$1"
dir="$2"
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
compositor_script="$here/../gui/compositor.sh"
export LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$dir"

if [ "$server" = x11 ]; then
    runtime="$dir/x11"
    mkdir -p "$runtime"
    chmod 700 "$runtime"
    XDG_RUNTIME_DIR="$runtime" exec xvfb-run -a -s "-screen 0 1280x1024x24" \
        env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_SESSION_TYPE=x11 "$@"
fi

compositor="$server"
# sway nested in an X server, whose pointer it takes, as Weston, mutter and KWin are.
[ "$server" = sway ] && compositor=sway-x11
runtime="$dir/$server"
rm -rf "$runtime"
"$compositor_script" start "$compositor" "$runtime" >/dev/null
stop() { "$compositor_script" stop "$compositor" "$runtime" || true; }
trap stop EXIT
status=0
env -u QT_QPA_PLATFORM -u QT_WAYLAND_FRAME_CALLBACK_TIMEOUT DISPLAY="$(cat "$runtime/x-display")" \
    XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-tests XDG_SESSION_TYPE=wayland \
    "$@" || status=$?
exit "$status"
