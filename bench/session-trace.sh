#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later

# session-trace.sh BUILD_DIR OUT_DIR
#
# A scripted technician's session of about two minutes: BUILD_DIR/qelvo
# with --trace against two BUILD_DIR/qelvo-sim, on a virtual X screen of its
# own under openbox, typed into and clicked through xdotool. It covers the
# handshake, polls, junk before every fifth reply (--stray), a two-point
# flow calibration, entries the pressure dialog refuses and a cancel, a port
# change to COM3 in the selector, a zeroing, the COM3 instrument pulled and
# put back at the same path (the tool reconnects by itself), a burst of
# unasked noise (--noise), a port change back to COM2, an oxygen and a
# temperature calibration point, and SIGTERM.
#
# Every action is tied to the wire, not to the clock: it is done just after
# the tool has read the reply to a given poll request (the n-th request of
# the run), and the next action waits for a later request. The number of
# polls between any two actions is thus fixed, and so are the poll cycle's
# phase against the simulated calibrations (the simulators run steady, without
# preheating, with calibration times set well away from any request). An
# action that is not done in time fails the run rather than shifting it.
#
# Written to OUT_DIR: trace.log (the tool's --trace), trace-normalized.txt
# (the same without the time column; see normalize below), sim-com2.log,
# sim-com3.log, sim-com3-back.log (the simulators' --log), tool.err, and
# steps.log (how long each step waited for its request: the room it had).
# Two runs of the same binary give the same trace-normalized.txt; compare
# two builds with `diff A/trace-normalized.txt B/trace-normalized.txt`.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR" >&2
    exit 2
fi
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
template="$here/../res/templates/102.json"

for program in Xvfb openbox xdotool python3; do
    command -v "$program" >/dev/null || { echo "$program is not installed" >&2; exit 1; }
done

# Calibration points and the zeroing run 2.36 s and their result holds
# 2.4 s: with the frame sent 0 to 100 ms after a reply was read (300 ms after
# its request), each change falls about halfway between two requests.
CAL_SECONDS=2.36
HOLD_SECONDS=2.4
# The restarted COM3 instrument makes noise from 5 s after its start for 8 s,
# 200 bytes a second; its requests NOISE_FROM to NOISE_TO are normalised.
NOISE_FROM_S=5 NOISE_FOR_S=8 NOISE_RATE=200
NOISE_FROM=78 NOISE_TO=104

work=$(mktemp -d "${TMPDIR:-/tmp}/session-trace.XXXXXX")
chmod 700 "$work"
mkdir -m 700 "$work/runtime" "$work/config" "$work/data" "$work/wm"
trace="$out/trace.log"
rm -f "$trace" "$out/trace-normalized.txt" "$out/steps.log"

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Ended and waited for: never signalled again, its number may be reused.
forget() {
    local kept=() pid
    for pid in "${pids[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    pids=("${kept[@]}")
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

now_ms() { date +%s%3N; }
started=$(now_ms)

# --- the screen -------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
pids+=($!)
for _ in $(seq 150); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display: $(cat "$work/xvfb.err")"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
XDG_CONFIG_HOME="$work/wm" openbox --sm-disable >/dev/null 2>"$work/openbox.err" &
pids+=($!)
for _ in $(seq 150); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "openbox did not take the screen"

# --- the instruments ----------------------------------------------------------
common=(--steady --preheat 0 --cal-seconds "$CAL_SECONDS" --hold-seconds "$HOLD_SECONDS")
start_simulator() { # LOG LINK ARGS...
    local log=$1 link=$2
    shift 2
    "$bin/qelvo-sim" --log --link "$link" "$@" >"$log" 2>>"$work/sim.err" &
    pids+=($!)
    simulator=$!
    for _ in $(seq 100); do
        [ -e "$link" ] && return 0
        sleep 0.05
    done
    fail "the simulator made no link $link: $(cat "$work/sim.err")"
}
start_simulator "$out/sim-com2.log" "$work/com2" --seed 1 "${common[@]}" --stray 3
com3_args=(--seed 2 "${common[@]}" --oxygen 19.5 --pressure 98.7 --temperature -12.5 --flow 3.2)
start_simulator "$out/sim-com3.log" "$work/com3" "${com3_args[@]}"
com3=$simulator

# --- the tool -----------------------------------------------------------------
XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb \
    "$bin/qelvo" --port "COM2=$work/com2" --port "COM3=$work/com3" --trace "$trace" \
    >"$work/tool.out" 2>"$out/tool.err" &
tool=$!
pids+=("$tool")

# The active window when it is one of the tool's and has exactly this name.
active_named() {
    local active
    active=$(xdotool getactivewindow 2>/dev/null) || return 1
    [ "$(xdotool getwindowpid "$active" 2>/dev/null)" = "$tool" ] || return 1
    [ "$(xdotool getwindowname "$active" 2>/dev/null)" = "$1" ] || return 1
    echo "$active"
}
wait_window() { # NAME
    local w
    for _ in $(seq 500); do
        kill -0 "$tool" 2>/dev/null || fail "the tool ended: $(cat "$out/tool.err")"
        if w=$(active_named "$1"); then
            echo "$w"
            return 0
        fi
        sleep 0.02
    done
    fail "no window \"$1\" came up and took the focus"
}
wait_gone() { # WINDOW
    for _ in $(seq 500); do
        xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
        xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
        sleep 0.02
    done
    fail "window $1 did not close"
}

main=$(wait_window "流量分析仪")

# The centre of a control of the main window, in client pixels, as the
# desktop tests find it: the template's dialog units rounded as MulDiv.
centre() { # ID
    python3 - "$template" "$1" <<'EOF'
import json, sys
t = json.load(open(sys.argv[1]))
sx, dx, sy, dy = t["scale"]
def md(v, n, d):
    p = v * n
    return (p + d // 2) // d if p >= 0 else -((-p + d // 2) // d)
for c in t["controls"]:
    if c.get("id") == int(sys.argv[2]):
        x, y, w, h = c["rect"]
        px, py, pw, ph = md(x, sx, dx), md(y, sy, dy), md(w, sx, dx), md(h, sy, dy)
        print(px + (pw - 1) // 2, py + (ph - 1) // 2, py)
EOF
}
read -r flow_x flow_y < <(centre 1009)
read -r oxygen_x oxygen_y < <(centre 1010)
read -r zero_x zero_y < <(centre 1011)
read -r temp_x temp_y < <(centre 1012)
read -r pres_x pres_y < <(centre 1013)
read -r combo_x _ combo_top < <(centre 1022)
# The selector's field, left of its arrow, in its top row (the template's
# height includes the list).
combo_x=$((combo_x - 20)) combo_y=$((combo_top + 10))

click() { # X Y
    xdotool mousemove --window "$main" "$1" "$2" click 1
    # Rest the pointer off the window, so that no hover timer runs.
    xdotool mousemove 0 0
}
keys() { xdotool key --delay 30 "$@"; }
type_text() { xdotool type --delay 30 -- "$1"; }

# --- the wire -----------------------------------------------------------------
# Poll requests (status and measurement) so far, and whether the N-th has a
# line after it (in a clean exchange: its reply, read 300 ms after it).
wire_state() { # N
    awk -v n="$1" '
        $2 == "TX" && ($3 " " $4 " " $5 " " $6 == "02 88 03 73" || $3 " " $4 " " $5 " " $6 == "02 86 03 75") {
            if (++requests == n) at = NR
        }
        END { print requests + 0, (at && NR > at) ? 1 : 0 }' "$trace" 2>/dev/null || echo "0 0"
}
# Returns just after the reply to request N has been read. It must not have
# been read yet when this is called: the action before took too long.
# How long each step waited goes to steps.log: the room the action before had.
after_reply() { # N WHAT
    local requests read from
    from=$(now_ms)
    read -r requests read < <(wire_state "$1")
    [ "$read" = 0 ] || fail "late for request $1 ($2): the run is no longer in step"
    # A minute whatever the machine's speed: the last action waits for 68
    # requests, 41 s at 600 ms each.
    while [ "$(now_ms)" -lt $((from + 60000)) ]; do
        read -r requests read < <(wire_state "$1")
        if [ "$read" = 1 ]; then
            echo "request $1, $2: waited $(($(now_ms) - from)) ms" >>"$out/steps.log"
            return 0
        fi
        kill -0 "$tool" 2>/dev/null || fail "the tool ended: $(cat "$out/tool.err")"
        sleep 0.01
    done
    fail "request $1 ($2) and its reply did not come (at $requests requests)"
}
# Returns once request N has gone out.
request_sent() { # N WHAT
    local requests read from
    from=$(now_ms)
    while [ "$(now_ms)" -lt $((from + 60000)) ]; do
        read -r requests read < <(wire_state "$1")
        [ "$requests" -ge "$1" ] && return 0
        sleep 0.01
    done
    fail "request $1 ($2) did not go out (at $requests requests)"
}
no_frames_but_polls() { # FROM_LINE WHAT
    if tail -n +"$1" "$trace" | awk '$2 == "TX"' | grep -v -e " TX 02 88 03 73$" -e " TX 02 86 03 75$" >/dev/null; then
        fail "$2 sent something: $(tail -n +"$1" "$trace" | awk '$2 == "TX"' | grep -v -e "02 88 03 73$" -e "02 86 03 75$")"
    fi
}

# --- the session --------------------------------------------------------------
# Flow calibration, high point: four boxes with Tab between them.
after_reply 6 "open the flow dialog"
click "$flow_x" "$flow_y"
wait_window "流量标定" >/dev/null
type_text 600; keys Tab; type_text 101.3; keys Tab; type_text 20; keys Tab; type_text 20
after_reply 12 "accept the high point"
keys Return
# Its result (waiting for the low point) is in the reply to request 17.
after_reply 18 "open the flow dialog for the low point"
click "$flow_x" "$flow_y"
wait_window "流量标定" >/dev/null
type_text 60; keys Tab; type_text 101.3; keys Tab; type_text 20; keys Tab; type_text 20
after_reply 24 "accept the low point"
keys Return

# The pressure dialog refuses a letter and a negative value; each time its
# message box is confirmed and the entry is typed again; then Esc.
after_reply 36 "open the pressure dialog"
refusals_from=$(($(wc -l <"$trace") + 1))
click "$pres_x" "$pres_y"
dialog=$(wait_window "压力标定")
type_text 1O1.3; keys Return
wait_window "qelvo" >/dev/null
keys Return
wait_window "压力标定" >/dev/null
type_text -5; keys Return
wait_window "qelvo" >/dev/null
keys Return
wait_window "压力标定" >/dev/null
keys Escape
wait_gone "$dialog"
wait_window "流量分析仪" >/dev/null
no_frames_but_polls "$refusals_from" "the refused pressure dialog"

# The port selector: its field clicked, then one step down to COM3.
after_reply 52 "click the port selector"
click "$combo_x" "$combo_y"
after_reply 54 "choose COM3"
keys Down

# Zeroing on COM3, confirmed with Enter.
after_reply 60 "open the zeroing dialog"
click "$zero_x" "$zero_y"
wait_window "氧化锆调零" >/dev/null
after_reply 64 "confirm the zeroing"
keys Return

# COM3 pulled: its instrument ends (its device and link go), and one is
# started at the same path once the tool has said it waits.
after_reply 76 "pull COM3"
kill -TERM "$com3"
wait "$com3" || fail "the COM3 simulator ended with status $?"
forget "$com3"
for _ in $(seq 500); do
    grep -q "is gone" "$out/tool.err" && break
    sleep 0.01
done
grep -q "is gone" "$out/tool.err" || fail "the tool did not notice COM3 going: $(cat "$out/tool.err")"
# The simulator's clock, which times its noise, starts between these two.
back_from=$(now_ms)
start_simulator "$out/sim-com3-back.log" "$work/com3" "${com3_args[@]}" \
    --noise "$NOISE_RATE" --noise-from "$NOISE_FROM_S" --noise-seconds "$NOISE_FOR_S"
back_to=$(now_ms)
request_sent "$NOISE_FROM" "first of the noise"
[ $(($(now_ms) - back_from)) -lt $((NOISE_FROM_S * 1000 - 300)) ] \
    || fail "request $NOISE_FROM came too late: the noise may have begun before it"
request_sent "$NOISE_TO" "first after the noise"
[ $(($(now_ms) - back_to)) -gt $(((NOISE_FROM_S + NOISE_FOR_S) * 1000 + 400)) ] \
    || fail "request $NOISE_TO came too early: the noise may not have ended"

# Back to COM2, one step up in the selector.
after_reply 110 "click the port selector"
click "$combo_x" "$combo_y"
after_reply 112 "choose COM2"
keys Up

# On COM2 again: an oxygen calibration's high point (2.3 %, sent as 229)
# and a temperature calibration's low point, each typed as the dialog opens.
after_reply 118 "open the oxygen dialog"
click "$oxygen_x" "$oxygen_y"
wait_window "氧气标定" >/dev/null
type_text 2.3
after_reply 122 "accept the oxygen point"
keys Return
after_reply 128 "open the temperature dialog"
click "$temp_x" "$temp_y"
wait_window "温度标定" >/dev/null
type_text 5.5
after_reply 132 "accept the temperature point"
keys Return

after_reply 200 "stop"
kill -TERM "$tool"
status=0
wait "$tool" || status=$?
forget "$tool"
[ "$status" = 0 ] || fail "the tool ended with status $status on SIGTERM: $(cat "$out/tool.err")"

# --- the normalised trace -----------------------------------------------------
# The time column goes. Everywhere but in the noise the lines stay as they
# are, a read or a write each. Between requests NOISE_FROM and NOISE_TO the
# noise arrives at whatever moment, so how the reads cut it and how many of
# its bytes come is not the tool's doing: there, all that was read between
# two writes makes one line, with the noise bytes (55) left out; what the
# instrument answered is still all there.
normalize() {
    awk -v from="$NOISE_FROM" -v to="$NOISE_TO" '
        function flush() {
            if (pending != "")
                print "RX" pending
            pending = ""
        }
        $2 != "RX" && $2 != "TX" { next }
        {
            line = $2
            for (i = 3; i <= NF; ++i)
                line = line " " $i
        }
        $2 == "TX" && (line == "TX 02 88 03 73" || line == "TX 02 86 03 75") {
            ++requests
            if (requests == from)
                print "# requests " from " to " (to - 1) ": noise; reads between two writes joined, bytes 55 left out"
            if (requests == to) {
                flush()
                print "# end of the noise"
            }
        }
        requests >= from && requests < to {
            if ($2 == "TX") {
                flush()
                print line
            } else {
                for (i = 3; i <= NF; ++i)
                    if ($i != "55")
                        pending = pending " " $i
            }
            next
        }
        { print line }
        END { flush() }' "$1"
}
normalize "$trace" >"$out/trace-normalized.txt"

lines=$(wc -l <"$trace")
echo "session of $(( ($(now_ms) - started) / 1000 )) s: $lines lines of trace," \
    "$(wc -l <"$out/trace-normalized.txt") normalised, in $out"
