#!/usr/bin/env bash
# Starts and stops the Wayland compositors that the Wayland copies of the GUI tests run on, and
# reads back what each shows on its screen.
#
#   compositor.sh start NAME DIR [SCALE]
#                                  starts compositor NAME (weston, sway, sway-x11, mutter, kwin, or
#                                  kwin-xwayland: KWin with an X server for X11 clients, whose
#                                  display is in DIR/xwayland-display) with its files in DIR
#                                  (created, private); clients connect to the socket
#                                  DIR/wayland-tests; returns once it accepts clients.
#                                  SCALE is the output's scale, 1 unless given: a whole number
#                                  for weston, any for sway and sway-x11, and for sway a comma
#                                  list gives one output of each scale, side by side
#   compositor.sh stop NAME DIR    stops it, and the X server it runs in
#   compositor.sh grab DIR FILE [OUTPUT]
#                                  writes the compositor's screen (or, on headless sway, its
#                                  output OUTPUT) to FILE, as PPM where its name ends in .ppm,
#                                  else as PNG
#   compositor.sh key DIR KEY      types KEY (an X keysym name: Escape) on the compositor's
#                                  keyboard, for the window that has the focus
#   compositor.sh command DIR COMMAND
#                                  runs a sway COMMAND for the window that has the focus (sway
#                                  and sway-x11): 'move container to output HEADLESS-2',
#                                  'resize set 600 px 300 px', 'fullscreen enable'...
#   compositor.sh pid DIR          prints the compositor's process id
#   compositor.sh stall DIR SECONDS [STOPPED_MS RUNNING_MS]
#                                  makes the compositor late, as a busy desktop does: stops its
#                                  process for 150 ms of every 200 ms (or STOPPED_MS of every
#                                  STOPPED_MS + RUNNING_MS, each below 1000), for SECONDS, and
#                                  at least once
#
# No GPU is needed. Weston, mutter, KWin and sway-x11 run nested in an Xvfb of their own, whose
# screen then shows what they composited and whose pointer is theirs (the X display is in
# DIR/x-display); sway runs headless, and grim reads its screen. sway refuses to
# run as root, so as root it runs as the unprivileged user nobody, with a runtime folder of that
# user's. The screen is big enough for the window at a device-pixel ratio of 2.
set -euo pipefail
width=1800
height=1000

usage() {
    echo "usage: compositor.sh start NAME DIR [SCALE], compositor.sh stop NAME DIR," \
        "compositor.sh grab DIR FILE [OUTPUT]," \
        "compositor.sh key DIR KEY, compositor.sh command DIR COMMAND" \
        "compositor.sh pid DIR or compositor.sh stall DIR SECONDS [STOPPED_MS RUNNING_MS]" >&2
    exit 2
}

# Ends the script with the message $1 and the compositor's log $2.
fail_with_log() {
    echo "compositor.sh: $1; its log:" >&2
    cat "$2" >&2 || true
    exit 1
}

# Waits until the socket $1 accepts a connection (at most 20 s); fails with the log otherwise.
wait_for_socket() {
    local socket="$1" log="$2"
    for _ in $(seq 200); do
        if [ -S "$socket" ]; then
            return 0
        fi
        sleep 0.1
    done
    fail_with_log "$name did not start" "$log"
}

kill_recorded() {
    local pidfile
    for pidfile in "$dir"/*.pid; do
        [ -f "$pidfile" ] || continue
        # Each was started with setsid: end its whole process group.
        kill -TERM -- "-$(cat "$pidfile")" 2>/dev/null || kill "$(cat "$pidfile")" 2>/dev/null ||
            true
        rm -f "$pidfile"
    done
}

# An Xvfb of the compositor's own, on a free display number, recorded in $dir/x-display.
start_xvfb() {
    local fdfile="$dir/xvfb.displayfd"
    rm -f "$fdfile"
    setsid Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset \
        3>"$fdfile" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 100); do
        if [ -s "$fdfile" ]; then
            echo ":$(head -n1 "$fdfile")" >"$dir/x-display"
            return 0
        fi
        sleep 0.1
    done
    fail_with_log "Xvfb did not start" "$dir/xvfb.log"
}

start() {
    kill_recorded
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 700 "$dir"
    echo "$name" >"$dir/name"
    local socket="$dir/wayland-tests"
    if [ "${#socket}" -ge 100 ]; then
        echo "compositor.sh: the socket path $socket is too long for a Unix socket" >&2
        exit 1
    fi
    local log="$dir/compositor.log"
    if [ "$scale" != 1 ] && [[ "$name" = mutter || "$name" = kwin* ]]; then
        echo "compositor.sh: $name is started at scale 1 only" >&2
        exit 2
    fi
    case "$name" in
    weston)
        start_xvfb
        echo x11 >"$dir/screen"
        DISPLAY="$(cat "$dir/x-display")" XDG_RUNTIME_DIR="$dir" setsid weston \
            --backend=x11-backend.so --socket=wayland-tests --idle-time=0 \
            --width="$((width / scale))" --height="$((height / scale))" --scale="$scale" --no-config \
            </dev/null >"$log" 2>&1 &
        echo $! >"$dir/compositor.pid"
        wait_for_socket "$socket" "$log"
        ;;
    mutter)
        start_xvfb
        echo x11 >"$dir/screen"
        DISPLAY="$(cat "$dir/x-display")" XDG_RUNTIME_DIR="$dir" \
            MUTTER_DEBUG_DUMMY_MODE_SPECS="${width}x${height}" setsid dbus-run-session -- \
            mutter --nested --wayland --no-x11 --wayland-display=wayland-tests \
            </dev/null >"$log" 2>&1 &
        echo $! >"$dir/compositor.pid"
        wait_for_socket "$socket" "$log"
        ;;
    kwin | kwin-xwayland)
        start_xvfb
        echo x11 >"$dir/screen"
        local xwayland=()
        [ "$name" = kwin-xwayland ] && xwayland=(--xwayland)
        # The installed binary carries file capabilities, which some machines refuse to
        # execute; a copy has none.
        cp "$(command -v kwin_wayland)" "$dir/kwin_wayland"
        DISPLAY="$(cat "$dir/x-display")" XDG_RUNTIME_DIR="$dir" HOME="$dir" \
            setsid dbus-run-session -- "$dir/kwin_wayland" --x11-display "$(cat "$dir/x-display")" \
            --width "$width" --height "$height" --socket wayland-tests --no-lockscreen \
            --no-global-shortcuts "${xwayland[@]}" </dev/null >"$log" 2>&1 &
        echo $! >"$dir/compositor.pid"
        wait_for_socket "$socket" "$log"
        if [ "$name" = kwin-xwayland ]; then
            # KWin opens the X server's socket itself (and may start the server only when the
            # first X11 client connects): the display is the one whose socket KWin listens on.
            local display="" kwin inodes
            for _ in $(seq 200); do
                kwin="$(compositor_pid)"
                if [ -n "$kwin" ]; then
                    inodes="$(find "/proc/$kwin/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null |
                        tr -dc '0-9\n')"
                    display="$(awk -v inodes="$inodes" '
                        BEGIN { n = split(inodes, list, "\n"); for (i = 1; i <= n; ++i) mine[list[i]] = 1 }
                        $7 in mine && $8 ~ /^\/tmp\/.X11-unix\/X[0-9]+$/ { sub(/.*X/, ":", $8); print $8; exit }
                    ' /proc/net/unix)"
                fi
                [ -n "$display" ] && break
                sleep 0.1
            done
            [ -n "$display" ] || fail_with_log "KWin opened no X server for X11 clients" "$log"
            echo "$display" >"$dir/xwayland-display"
        fi
        ;;
    sway | sway-x11)
        # sway headless (read with grim) or nested in an Xvfb of its own through its X11
        # backend (read from that X server, whose pointer is then sway's).
        local runtime user=() backend=(WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1)
        local output=HEADLESS
        if [ "$name" = sway-x11 ]; then
            start_xvfb
            echo x11 >"$dir/screen"
            backend=(WLR_BACKENDS=x11 DISPLAY="$(cat "$dir/x-display")")
            output=X11
        else
            echo grim >"$dir/screen"
        fi
        runtime="$(mktemp -d /tmp/sway-tests.XXXXXX)"
        echo "$runtime" >"$dir/sway-runtime"
        if [ "$(id -u)" -eq 0 ]; then
            chown nobody:nogroup "$runtime"
            user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        fi
        chmod 700 "$runtime"
        # One output per scale given, side by side from the left, in the layout's (logical)
        # coordinates; the X11 backend has room for one.
        local scales=() i=0 x=0 config=""
        IFS=, read -r -a scales <<<"$scale"
        if [ "$name" = sway-x11 ] && [ "${#scales[@]}" -ne 1 ]; then
            echo "compositor.sh: sway-x11 has one output" >&2
            exit 2
        fi
        for s in "${scales[@]}"; do
            i=$((i + 1))
            config+="output $output-$i mode ${width}x${height} position $x 0 scale $s"$'\n'
            x=$((x + $(awk -v w="$width" -v s="$s" 'BEGIN { printf "%d", w / s }')))
        done
        printf '%sxwayland disable\n' "$config" >"$dir/sway.config"
        chmod 644 "$dir/sway.config"
        cp "$dir/sway.config" "$runtime/config"
        [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$runtime/config"
        setsid "${user[@]}" env -i PATH="$PATH" XDG_RUNTIME_DIR="$runtime" HOME="$runtime" \
            "${backend[@]}" WLR_HEADLESS_OUTPUTS="${#scales[@]}" WLR_X11_OUTPUTS=1 \
            WLR_RENDERER=pixman sway -c "$runtime/config" </dev/null >"$log" 2>&1 &
        echo $! >"$dir/compositor.pid"
        local found=""
        for _ in $(seq 200); do
            found="$(find "$runtime" -maxdepth 1 -name 'wayland-*' -type s 2>/dev/null | head -n1)"
            [ -n "$found" ] && break
            sleep 0.1
        done
        [ -n "$found" ] || fail_with_log "sway did not start" "$log"
        ln -sf "$found" "$socket"
        ;;
    *)
        usage
        ;;
    esac
    if [ -f "$dir/x-display" ]; then
        # The compositor draws the X server's pointer into its screen: put it in a corner,
        # where no window sits, so it covers nothing a test reads back. On Weston by way of the
        # top-left corner: Weston 10's X11 backend moves its own pointer by the X pointer's
        # motion, from its own start in that corner, not to the X pointer's place, and both stop
        # at the screen's edges, so from there on the two stay together. Only there: a desktop
        # compositor may act on a pointer in a screen corner.
        if [ "$name" = weston ]; then
            DISPLAY="$(cat "$dir/x-display")" xdotool mousemove 0 0 sleep 0.1
        fi
        DISPLAY="$(cat "$dir/x-display")" xdotool mousemove "$((width - 1))" "$((height - 1))"
    fi
    echo "compositor.sh: $name on $socket"
}

stop() {
    kill_recorded
    if [ -f "$dir/sway-runtime" ]; then
        rm -rf "$(cat "$dir/sway-runtime")"
        rm -f "$dir/sway-runtime"
    fi
}

# The file's extension names the format: png, or ppm (written ten times faster).
grab() {
    local file="$1" format="${1##*.}"
    shift
    [ "$format" = ppm ] || format=png
    case "$(cat "$dir/screen")" in
    x11)
        DISPLAY="$(cat "$dir/x-display")" import -window root "$format:$file"
        ;;
    grim)
        WAYLAND_DISPLAY="$dir/wayland-tests" grim -t "$format" ${1:+-o "$1"} "$file"
        ;;
    esac
}

# The compositor's own process: the one started with setsid leads a process group, and for
# mutter and KWin it is dbus-run-session with the compositor as its child.
compositor_pid() {
    local group program
    group="$(cat "$dir/compositor.pid")"
    case "$(cat "$dir/name")" in
    weston) program=weston ;;
    sway | sway-x11) program=sway ;;
    mutter) program=mutter ;;
    kwin | kwin-xwayland) program=kwin_wayland ;;
    esac
    pgrep -g "$group" -x "$program" | head -n1
}

key() {
    case "$(cat "$dir/screen")" in
    x11)
        DISPLAY="$(cat "$dir/x-display")" xdotool key "$1"
        ;;
    grim)
        # sway has no keyboard of its own here; a virtual one types the key, once the client
        # has had half a second to take the new keyboard up.
        WAYLAND_DISPLAY="$dir/wayland-tests" wtype -s 500 -k "$1"
        ;;
    esac
}

sway_command() {
    local runtime socket
    runtime="$(cat "$dir/sway-runtime" 2>/dev/null)" || {
        echo "compositor.sh: commands are for sway" >&2
        exit 2
    }
    socket="$(find "$runtime" -maxdepth 1 -name 'sway-ipc.*.sock' | head -n1)"
    SWAYSOCK="$socket" swaymsg -- "$1" >/dev/null
}

stalled_pid=""
stall() {
    local seconds="$1" stopped="${2:-150}" running="${3:-50}"
    stalled_pid="$(compositor_pid)"
    [ -n "$stalled_pid" ] || { echo "compositor.sh: no compositor process in $dir" >&2; exit 1; }
    # However this ends, the compositor runs on.
    trap 'kill -CONT "$stalled_pid" 2>/dev/null || true' EXIT
    local end=$((SECONDS + seconds))
    while :; do
        kill -STOP "$stalled_pid"
        sleep "$(printf '0.%03d' "$stopped")"
        kill -CONT "$stalled_pid"
        [ "$SECONDS" -lt "$end" ] || break
        sleep "$(printf '0.%03d' "$running")"
    done
}

[ $# -ge 2 ] || usage
action="$1"
case "$action" in
start | stop)
    [ $# -eq 3 ] || [ $# -eq 4 ] || usage
    name="$2"
    dir="$3"
    scale="${4:-1}"
    "$action"
    ;;
grab)
    [ $# -eq 3 ] || [ $# -eq 4 ] || usage
    dir="$2"
    grab "$3" ${4:+"$4"}
    ;;
pid)
    [ $# -eq 2 ] || usage
    dir="$2"
    compositor_pid
    ;;
stall)
    [ $# -eq 3 ] || [ $# -eq 5 ] || usage
    dir="$2"
    stall "$3" "${4:-150}" "${5:-50}"
    ;;
key)
    [ $# -eq 3 ] || usage
    dir="$2"
    key "$3"
    ;;
command)
    [ $# -eq 3 ] || usage
    dir="$2"
    sway_command "$3"
    ;;
*)
    usage
    ;;
esac
