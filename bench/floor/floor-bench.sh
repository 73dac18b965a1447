#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# floor-bench.sh BUILD [TOOL]: the tool against the plain program of
# bench/floor, run side by side, at once, each on its own Xvfb and its own
# simulator, the start order swapped between rounds. Prints per set-up
# (steady lamps, all six blinking) the ratios tool / plain program of the
# processor time of the program, of its X server and of resident memory,
# pooled over the rounds (the sums' ratio) and min / median / max of the
# rounds' own, and each program's wake-ups a second (its threads'
# voluntary context switches, pooled); with CALLGRIND=1 the
# instructions per poll step of each, counted by callgrind; then the
# start-up of each, exec to window mapped and to its first frame on the
# wire (bench/floor/qelvo-floor-start), over START_ROUNDS starts.
# TOOL defaults to BUILD/qelvo. ROUNDS (3), SECONDS_PER_ROUND (60),
# START_ROUNDS (5, at least 3), START_ONLY (1: only those); TOOL_ARGS and FLOOR_ARGS, more arguments
# for the tool and the plain program (--trend for both: the trend round).
# CALLGRIND_WARM_UP (15): seconds of polling before the instructions are
# counted; 650 fills the trends' ten and a half minutes first.
# Both programs send their images over the X connection (QT_XCB_NO_MITSHM,
# which the tool sets for itself): the same X setting on both sides. Last,
# the goals, each against its pooled ratio.
set -euo pipefail

BUILD=$(cd "$1" && pwd)
TOOL=${2:-$BUILD/qelvo}
FLOOR=$BUILD/bench/floor/qelvo-floor
SIM=$BUILD/qelvo-sim
START=$BUILD/bench/floor/qelvo-floor-start
ROUNDS=${ROUNDS:-3}
RUN_SECONDS=${SECONDS_PER_ROUND:-60}
WORK=$(mktemp -d /tmp/qelvo-floor.XXXXXX)
PIDS=()

cleanup() {
    stop_all
    rm -rf "$WORK"
}
trap cleanup EXIT

free_display() {
    local n
    while :; do
        n=$((200 + RANDOM % 700))
        [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { echo "$n"; return; }
    done
}

# Run time of all a process's threads, in ns.
cpu_ns() {
    local total=0 t
    for t in /proc/"$1"/task/*/schedstat; do
        total=$((total + $(cut -d' ' -f1 "$t")))
    done
    echo "$total"
}

rss_kb() { awk '/^VmRSS/ {print $2}' /proc/"$1"/status; }

# Voluntary context switches of all a process's threads: its wake-ups.
wakeups() { cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }

# start_side NAME PREHEAT: an X server and a simulator of its own; sets
# DISPLAY_<NAME>, LINK_<NAME>, XPID_<NAME>.
start_side() {
    local name=$1 preheat=$2 display
    display=$(free_display)
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    PIDS+=($!)
    printf -v "XPID_$name" %s $!
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
    printf -v "DISPLAY_$name" %s ":$display"
    "$SIM" --link "$WORK/$name.link" --preheat "$preheat" --cal-seconds 3600 --log >"$WORK/$name.sim.log" 2>&1 &
    PIDS+=($!)
    for _ in $(seq 50); do [ -e "$WORK/$name.link" ] && break; sleep 0.1; done
    printf -v "LINK_$name" %s "$WORK/$name.link"
}

start_program() {
    local name=$1 display link
    display=DISPLAY_$name
    link=LINK_$name
    if [ "$name" = tool ]; then
        # shellcheck disable=SC2086 # TOOL_ARGS are words
        DISPLAY=${!display} $PREFIX "$TOOL" --port "COM2=${!link}" ${TOOL_ARGS:-} >"$WORK/tool.out" 2>&1 &
    else
        # shellcheck disable=SC2086 # FLOOR_ARGS are words
        DISPLAY=${!display} QT_XCB_NO_MITSHM=1 $PREFIX "$FLOOR" --port "${!link}" ${FLOOR_ARGS:-} \
            >"$WORK/floor.out" 2>&1 &
    fi
    PIDS+=($!)
    printf -v "PID_$name" %s $!
}

start_calibrations() {
    local link=$1 frame
    [ -L "$link" ] || { echo "no simulator at $link" >&2; return 1; }
    while read -r frame; do
        # shellcheck disable=SC2059 # the frame's bytes as \xHH escapes
        printf "$(sed 's/../\\x&/g' <<<"$frame")" >"$link"
        sleep 0.2
    done < <("$FLOOR" --calibration-starts)
}

# Both lines at once, so that both programs' lamps start blinking together.
start_all_calibrations() {
    local kick
    start_calibrations "$LINK_tool" &
    kick=$!
    start_calibrations "$LINK_floor"
    wait "$kick"
}

# The programs first, while their X servers and simulators are still
# there: one that loses its display ends without closing its port, and its
# lock file would stay behind.
stop_all() {
    local name pid
    for name in tool floor; do
        pid=PID_$name
        [ -n "${!pid:-}" ] && kill "${!pid}" 2>/dev/null || true
    done
    for name in tool floor; do
        pid=PID_$name
        [ -n "${!pid:-}" ] && wait "${!pid}" 2>/dev/null || true
        unset "PID_$name"
    done
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    PIDS=()
    rm -f "$WORK"/*.link
}

# min / median / max of the arguments, two decimals.
spread() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {printf "%.2f / %.2f / %.2f", v[1], v[int((NR+1)/2)], v[NR]}'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}'; }

# Pooled figures of the last measure, for the goals: POOLED_<setup>_<figure>.
declare -A POOLED

measure() {
    local setup=$1 preheat=$2 round first second
    local -a cpu xcpu rss
    local st=0 sf=0 sxt=0 sxf=0 srt=0 srf=0 swt=0 swf=0
    PREFIX=
    for round in $(seq "$ROUNDS"); do
        start_side tool "$preheat"
        start_side floor "$preheat"
        if [ $((round % 2)) = 1 ]; then first=tool second=floor; else first=floor second=tool; fi
        start_program "$first"
        start_program "$second"
        sleep 4
        [ "$setup" = blinking ] && start_all_calibrations
        sleep 3
        local t0 f0 xt0 xf0 t1 f1 xt1 xf1
        local wt0 wf0 wt1 wf1 rt rf
        t0=$(cpu_ns "$PID_tool"); f0=$(cpu_ns "$PID_floor")
        xt0=$(cpu_ns "$XPID_tool"); xf0=$(cpu_ns "$XPID_floor")
        wt0=$(wakeups "$PID_tool"); wf0=$(wakeups "$PID_floor")
        sleep "$RUN_SECONDS"
        t1=$(cpu_ns "$PID_tool"); f1=$(cpu_ns "$PID_floor")
        xt1=$(cpu_ns "$XPID_tool"); xf1=$(cpu_ns "$XPID_floor")
        wt1=$(wakeups "$PID_tool"); wf1=$(wakeups "$PID_floor")
        rt=$(rss_kb "$PID_tool"); rf=$(rss_kb "$PID_floor")
        st=$((st + t1 - t0)) sf=$((sf + f1 - f0)) sxt=$((sxt + xt1 - xt0)) sxf=$((sxf + xf1 - xf0))
        srt=$((srt + rt)) srf=$((srf + rf)) swt=$((swt + wt1 - wt0)) swf=$((swf + wf1 - wf0))
        cpu+=("$(ratio $((t1 - t0)) $((f1 - f0)))")
        xcpu+=("$(ratio $((xt1 - xt0)) $((xf1 - xf0)))")
        rss+=("$(ratio "$rt" "$rf")")
        printf '%s round %d (%s first): tool %.3f %% of a core, plain %.3f %%; X %.3f %% / %.3f %%; RSS %s / %s kB; wake-ups %s / %s\n' \
            "$setup" "$round" "$first" \
            "$(awk -v n=$((t1 - t0)) -v s="$RUN_SECONDS" 'BEGIN {print n / s / 1e7}')" \
            "$(awk -v n=$((f1 - f0)) -v s="$RUN_SECONDS" 'BEGIN {print n / s / 1e7}')" \
            "$(awk -v n=$((xt1 - xt0)) -v s="$RUN_SECONDS" 'BEGIN {print n / s / 1e7}')" \
            "$(awk -v n=$((xf1 - xf0)) -v s="$RUN_SECONDS" 'BEGIN {print n / s / 1e7}')" \
            "$rt" "$rf" $((wt1 - wt0)) $((wf1 - wf0)) >&2
        stop_all
    done
    POOLED[${setup}_cpu]=$(ratio "$st" "$sf")
    POOLED[${setup}_rss]=$(ratio "$srt" "$srf")
    local seconds=$((ROUNDS * RUN_SECONDS))
    printf '| %s | %s (%s) | %s (%s) | %s (%s) | %s / %s |\n' "$setup" \
        "${POOLED[${setup}_cpu]}" "$(spread "${cpu[@]}")" "$(ratio "$sxt" "$sxf")" "$(spread "${xcpu[@]}")" \
        "${POOLED[${setup}_rss]}" "$(spread "${rss[@]}")" \
        "$(ratio "$swt" "$seconds")" "$(ratio "$swf" "$seconds")"
}

# Instructions per poll step: both under callgrind with collection off
# until the polling runs, then on for RUN_SECONDS; steps are the requests
# the simulator logged meanwhile.
instructions() {
    local setup=$1 preheat=$2 name requests0 requests1 file ir
    local -A perstep
    PREFIX="valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=$WORK/%q{SIDE}.cg"
    for name in tool floor; do
        start_side "$name" "$preheat"
        export SIDE=$name
        start_program "$name"
    done
    sleep "${CALLGRIND_WARM_UP:-15}"
    if [ "$setup" = blinking ]; then
        start_all_calibrations
        sleep 3
    fi
    for name in tool floor; do
        local pid=PID_$name
        eval "requests0_$name=$(grep -c ' RX ' "$WORK/$name.sim.log")"
        callgrind_control -i on "${!pid}" >/dev/null
    done
    sleep "$RUN_SECONDS"
    for name in tool floor; do
        local pid=PID_$name r0=requests0_$name
        callgrind_control -d "${!pid}" >/dev/null
        requests1=$(grep -c ' RX ' "$WORK/$name.sim.log")
        file=$(ls -t "$WORK/$name".cg* | head -1)
        ir=$(awk '/^summary:|^totals:/ {print $2; exit}' "$file")
        perstep[$name]=$(awk -v ir="$ir" -v n=$((requests1 - ${!r0})) 'BEGIN {printf "%.0f", (n > 0 ? ir / n : 0)}')
    done
    stop_all
    POOLED[${setup}_steps]=$(ratio "${perstep[tool]}" "${perstep[floor]}")
    printf '| %s | %s | %s | %s |\n' "$setup" "${perstep[tool]}" "${perstep[floor]}" "${POOLED[${setup}_steps]}"
}

echo "Tool $TOOL against $FLOOR, $ROUNDS rounds of $RUN_SECONDS s, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
# START_ONLY=1: the start-up rows alone.
if [ "${START_ONLY:-0}" != 1 ]; then
    echo "| set-up | CPU of the program, pooled (min / median / max) | CPU of its X server | resident memory | wake-ups a second, tool / plain |"
    echo "|---|---:|---:|---:|---:|"
    measure steady 0
    measure blinking 3600
fi
# One start of NAME (tool or floor) on an X server of its own: sets
# TIMES_<NAME> to "<ms to window mapped> <ms to first frame>".
start_once() {
    local name=$1 display xpid
    display=$(free_display)
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xpid=$!
    PIDS+=("$xpid")
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
    if [ "$name" = tool ]; then
        printf -v "TIMES_$name" %s "$(DISPLAY=":$display" "$START" "$SIM" "$TOOL" --port 'COM2={link}')"
    else
        printf -v "TIMES_$name" %s "$(DISPLAY=":$display" "$START" "$SIM" "$FLOOR" --port '{link}')"
    fi
    kill "$xpid" 2>/dev/null || true
    wait "$xpid" 2>/dev/null || true
}

# Start-up: one program after the other, the order swapped between rounds,
# after one start of each that is not counted (it fills the page cache).
# Ratios tool / plain program per round.
startup() {
    local rounds=${START_ROUNDS:-5} round first second tm tf fm ff smt=0 smf=0 sft=0 sff=0
    local -a mapped frame
    [ "$rounds" -ge 3 ] || rounds=3
    start_once tool
    start_once floor
    for round in $(seq "$rounds"); do
        if [ $((round % 2)) = 1 ]; then first=tool second=floor; else first=floor second=tool; fi
        start_once "$first"
        start_once "$second"
        read -r tm tf <<<"$TIMES_tool"
        read -r fm ff <<<"$TIMES_floor"
        printf 'start-up round %d (%s first): window mapped %s / %s ms, first frame %s / %s ms\n' \
            "$round" "$first" "$tm" "$fm" "$tf" "$ff" >&2
        mapped+=("$(ratio "$tm" "$fm")")
        frame+=("$(ratio "$tf" "$ff")")
        read -r smt smf sft sff < <(awk -v a="$smt" -v b="$smf" -v c="$sft" -v d="$sff" \
            -v e="$tm" -v f="$fm" -v g="$tf" -v h="$ff" 'BEGIN {print a + e, b + f, c + g, d + h}')
    done
    POOLED[mapped]=$(ratio "$smt" "$smf")
    echo "| exec to window mapped | ${POOLED[mapped]} | $(spread "${mapped[@]}") |"
    echo "| exec to first frame on the wire | $(ratio "$sft" "$sff") | $(spread "${frame[@]}") |"
}

if [ "${CALLGRIND:-0}" = 1 ]; then
    echo
    echo "| set-up | instructions per step, tool | plain program | ratio |"
    echo "|---|---:|---:|---:|"
    instructions steady 0
    instructions blinking 3600
fi
if [ -x "$START" ]; then
    echo
    echo "| start-up, tool / plain program | pooled | min / median / max |"
    echo "|---|---:|---:|"
    startup
fi

# goal NAME KEY LIMIT: one line, the pooled ratio against its goal.
goal() {
    local value=${POOLED[$2]:-}
    [ -n "$value" ] || return 0
    if awk -v v="$value" -v l="$3" 'BEGIN {exit !(v <= l)}'; then
        echo "| $1 | $value | ≤ $3 | met |"
    else
        echo "| $1 | $value | ≤ $3 | NOT met |"
        GOALS_MISSED=1
    fi
}
GOALS_MISSED=0
echo
echo "| goal, tool / plain program, pooled | ratio | goal | |"
echo "|---|---:|---:|---|"
goal "CPU, steady" steady_cpu 1.3
goal "CPU, every lamp blinking" blinking_cpu 1.3
goal "instructions per step, steady" steady_steps 1.3
goal "instructions per step, blinking" blinking_steps 1.3
goal "resident memory, steady" steady_rss 1.1
goal "resident memory, blinking" blinking_rss 1.1
goal "window mapped" mapped 1.2
