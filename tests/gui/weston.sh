#!/usr/bin/env bash
# Starts or stops the headless Weston compositor that the Wayland copies of the GUI tests run on.
#   weston.sh start DIR   the compositor's runtime folder DIR (created, private), socket
#                         DIR/wayland-tests; returns once the socket accepts clients
#   weston.sh stop DIR
set -euo pipefail
action="$1"
dir="$2"
socket="$dir/wayland-tests"
pidfile="$dir/weston.pid"

stop() {
    if [ -f "$pidfile" ]; then
        kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile"
    fi
}

case "$action" in
start)
    if ! command -v weston >/dev/null; then
        echo "weston.sh: weston is not installed (scripts/install-deps installs it)" >&2
        exit 1
    fi
    if [ "${#socket}" -ge 100 ]; then
        echo "weston.sh: the socket path $socket is too long for a Unix socket" >&2
        exit 1
    fi
    stop
    mkdir -p "$dir"
    chmod 700 "$dir"
    rm -f "$socket" "$socket.lock"
    # Detached and with its own output, so that CTest does not wait for it to end.
    XDG_RUNTIME_DIR="$dir" setsid weston --backend=headless-backend.so --socket=wayland-tests \
        --idle-time=0 --width=1280 --height=1024 --no-config \
        </dev/null >"$dir/weston.log" 2>&1 &
    echo $! >"$pidfile"
    for _ in $(seq 100); do
        if [ -S "$socket" ]; then
            echo "weston.sh: headless Weston on $socket"
            exit 0
        fi
        sleep 0.1
    done
    echo "weston.sh: Weston did not start; its log:" >&2
    cat "$dir/weston.log" >&2
    stop
    exit 1
    ;;
stop)
    stop
    ;;
*)
    echo "usage: weston.sh start|stop DIR" >&2
    exit 2
    ;;
esac
