#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# fleet-bench.sh BUILD: FLEET (200) lanes, each a qelvo-sim and a
# `qelvo-cli watch` on its link, against one local mosquitto. Two runs of
# SECONDS (60) each over the same simulators: the tools without a broker,
# then with `--broker`, while qelvo-fleet-sub counts on qelvo/# and the
# broker's $SYS counters. Prints the messages a second at the broker, the
# readings' latency from their time stamp to the subscriber, the broker's
# processor time and memory, and each tool's processor time in both runs
# (the run time of its threads from schedstat).
# PUBLISHER=standin puts a mosquitto_pub per lane, fed readings lines at
# STANDIN_RATE (20) a second, in place of the tools, to check the harness
# alone (no run without a broker then).
# Every process it starts is ended on exit, Ctrl-C included.
set -euo pipefail

# Bash counts SECONDS up from the value it was given: take it at once.
RUN_SECONDS=${FLEET_SECONDS:-$(printenv SECONDS || echo 60)}
RUN_SECONDS=${RUN_SECONDS%%.*}
BUILD=$(cd "${1:?usage: fleet-bench.sh BUILD}" && pwd)
FLEET=${FLEET:-200}
PUBLISHER=${PUBLISHER:-tool}
STANDIN_RATE=${STANDIN_RATE:-20}
WARMUP=${WARMUP:-$((5 + FLEET / 40))}
SIM=$BUILD/qelvo-sim
CLI=$BUILD/qelvo-cli
SUB=$BUILD/bench/fleet/qelvo-fleet-sub
TICK=$(getconf CLK_TCK)
WORK=$(mktemp -d /tmp/qelvo-fleet.XXXXXX)
SIM_PIDS=()
LANE_PIDS=()
BROKER_PID=
SUB_PID=

for program in "$SIM" "$CLI" "$SUB"; do
    [ -x "$program" ] || { echo "fleet-bench: $program is not built" >&2; exit 1; }
done
command -v mosquitto >/dev/null || PATH=$PATH:/usr/sbin
command -v mosquitto >/dev/null || { echo "fleet-bench: mosquitto is not installed" >&2; exit 1; }

say() { echo "fleet-bench: $*" >&2; }

# Ends what this script started, by its ids only, tools before their
# simulators, the broker last.
stop_pids() {
    local pid
    [ $# -gt 0 ] || return 0
    kill -TERM "$@" 2>/dev/null || true
    for pid in "$@"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

cleanup() {
    trap - EXIT INT TERM
    [ -z "$SUB_PID" ] || stop_pids "$SUB_PID"
    stop_pids "${LANE_PIDS[@]}"
    stop_pids "${SIM_PIDS[@]}"
    [ -z "$BROKER_PID" ] || stop_pids "$BROKER_PID"
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'say interrupted; exit 130' INT
trap 'say terminated; exit 143' TERM

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# utime+stime of each pid in clock ticks, "-" for one that has ended.
cpu_ticks() {
    local pid line rest
    local -a field
    for pid in "$@"; do
        if read -r line 2>/dev/null </proc/"$pid"/stat; then
            rest=${line##*) }
            read -ra field <<<"$rest"
            if [ "${field[0]}" = Z ]; then echo -; else echo "$((field[11] + field[12]))"; fi
        else
            echo -
        fi
    done
}

# Run time of all a live process's threads in ns, "-" for one that has
# ended: finer than the ticks of stat for the tools' small shares.
cpu_ns() {
    local pid task total run _ state
    for pid in "$@"; do
        read -r _ _ state _ 2>/dev/null </proc/"$pid"/stat || state=Z
        if [ "$state" = Z ]; then echo -; continue; fi
        total=0
        for task in /proc/"$pid"/task/*/schedstat; do
            read -r run _ 2>/dev/null <"$task" && total=$((total + run))
        done
        echo "$total"
    done
}

status_kb() { awk -v key="$2:" '$1 == key {print $2}' /proc/"$1"/status; }

median() { sort -g | awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2); else print "nan"}'; }

lane_name() { printf 'lane-%03d' "$1"; }

start_broker() {
    PORT=$(free_port)
    cat >"$WORK/mosquitto.conf" <<EOF
listener $PORT 127.0.0.1
allow_anonymous true
persistence false
sys_interval 1
max_queued_messages 0
log_dest stderr
log_type error
log_type warning
EOF
    # Its log on stderr: run as root it drops to its own user, which
    # cannot write into our folder.
    mosquitto -c "$WORK/mosquitto.conf" 2>"$WORK/mosquitto.log" &
    BROKER_PID=$!
    for _ in $(seq 100); do
        (exec 3<>/dev/tcp/127.0.0.1/"$PORT") 2>/dev/null && return 0
        kill -0 "$BROKER_PID" 2>/dev/null || break
        sleep 0.1
    done
    say "mosquitto did not start on port $PORT"; cat "$WORK/mosquitto.log" >&2 || true
    exit 1
}

start_simulators() {
    local i lane missing
    for i in $(seq "$FLEET"); do
        lane=$WORK/$(lane_name "$i")
        mkdir -p "$lane/config/qelvo" "$lane/data"
        mkdir -m 700 "$lane/sim-runtime"
        printf '[broker]\nstation=%s\nprefix=qelvo\n' "$(lane_name "$i")" >"$lane/config/qelvo/qelvo.conf"
        # Announced where the tools do not look: they publish as a fleet of
        # real instruments does, without the simulated mark.
        XDG_RUNTIME_DIR=$lane/sim-runtime "$SIM" --link "$lane/link" --preheat 0 --seed "$i" >"$lane/sim.log" 2>&1 &
        SIM_PIDS+=($!)
    done
    for _ in $(seq 300); do
        missing=0
        for i in $(seq "$FLEET"); do [ -L "$WORK/$(lane_name "$i")/link" ] || missing=$((missing + 1)); done
        [ "$missing" = 0 ] && return 0
        sleep 0.1
    done
    say "$missing simulators made no link"; exit 1
}

# Readings lines with the wall clock's UTC time, for the stand-in.
standin_readings() {
    local now fraction pause
    pause=$(awk -v r="$STANDIN_RATE" 'BEGIN {print 1 / r}')
    export TZ=UTC
    while :; do
        now=$EPOCHREALTIME
        fraction=${now#*.}
        printf '{"actual_flow":5,"oxygen":20.9,"pressure":101.3,"standard_flow":4.8,"temperature":25,"time":"%(%Y-%m-%dT%H:%M:%S)T.%sZ"}\n' \
            "${now%.*}" "${fraction:0:3}"
        sleep "$pause"
    done
}

# start_lanes MODE: plain (no broker), broker, or standin.
start_lanes() {
    local mode=$1 i name lane
    LANE_PIDS=()
    for i in $(seq "$FLEET"); do
        name=$(lane_name "$i")
        lane=$WORK/$name
        case $mode in
        plain)
            XDG_CONFIG_HOME=$lane/config XDG_DATA_HOME=$lane/data \
                "$CLI" watch --device "$lane/link" --format json >"$lane/$mode.out" 2>"$lane/$mode.err" &
            LANE_PIDS+=($!) ;;
        broker)
            XDG_CONFIG_HOME=$lane/config XDG_DATA_HOME=$lane/data \
                "$CLI" watch --device "$lane/link" --format json --broker "mqtt://127.0.0.1:$PORT" \
                >"$lane/$mode.out" 2>"$lane/$mode.err" &
            LANE_PIDS+=($!) ;;
        standin)
            mkfifo "$lane/feed"
            mosquitto_pub -h 127.0.0.1 -p "$PORT" -i "$name" -l -t "qelvo/$name/COM1/readings" \
                <"$lane/feed" 2>"$lane/$mode.err" &
            LANE_PIDS+=($!)
            standin_readings >"$lane/feed" &
            LANE_PIDS+=($!) ;;
        esac
    done
}

# The lines the lanes wrote so far, summed (their records, one a reply).
records() {
    local files=("$WORK"/lane-*/"$1".out)
    [ -e "${files[0]}" ] || { echo 0; return; }
    cat "${files[@]}" | wc -l
}

# run MODE: the lanes for WARMUP seconds, then RUN_SECONDS measured; sets
# TOOL_CPU_<MODE> (median share of a core per tool, %), ALIVE_<MODE>,
# RECORDS_<MODE> (records a second per tool), and for a run with the
# broker the subscriber's and the broker's figures.
run() {
    local mode=$1 t0 t1 r0 r1 elapsed alive i
    local -a c0 c1 shares
    start_lanes "$mode"
    say "$mode: $FLEET lanes started, $WARMUP s to settle, then $RUN_SECONDS s"
    sleep "$WARMUP"
    t0=$EPOCHREALTIME
    mapfile -t c0 < <(cpu_ns "${LANE_PIDS[@]}")
    r0=$(records "$mode")
    local b0=0 b1=0
    if [ "$mode" != plain ]; then
        b0=$(cpu_ticks "$BROKER_PID")
        "$SUB" --port "$PORT" --seconds "$RUN_SECONDS" >"$WORK/sub.out" 2>"$WORK/sub.err" &
        SUB_PID=$!
        wait "$SUB_PID" || { say "the subscriber failed:"; cat "$WORK/sub.err" >&2; exit 1; }
        SUB_PID=
        b1=$(cpu_ticks "$BROKER_PID")
    else
        sleep "$RUN_SECONDS"
    fi
    t1=$EPOCHREALTIME
    mapfile -t c1 < <(cpu_ns "${LANE_PIDS[@]}")
    r1=$(records "$mode")
    printf -v "TOOL_RSS_$mode" %s "$(for i in "${LANE_PIDS[@]}"; do status_kb "$i" VmRSS 2>/dev/null; done | median)"
    elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')
    alive=0
    shares=()
    for i in "${!LANE_PIDS[@]}"; do
        [ "${c1[$i]}" != - ] && [ "${c0[$i]}" != - ] || continue
        alive=$((alive + 1))
        shares+=("$(awk -v d=$((c1[i] - c0[i])) -v s="$elapsed" 'BEGIN {printf "%.3f", d / s / 1e7}')")
    done
    printf -v "ALIVE_$mode" %s "$alive"
    printf -v "TOOL_CPU_$mode" %s "$(printf '%s\n' "${shares[@]}" | median)"
    printf -v "TOOL_CPU_MAX_$mode" %s "$(printf '%s\n' "${shares[@]}" | sort -g | tail -1)"
    printf -v "RECORDS_$mode" %s "$(awk -v n=$((r1 - r0)) -v s="$elapsed" -v f="$FLEET" 'BEGIN {printf "%.2f", n / s / f}')"
    if [ "$mode" != plain ]; then
        BROKER_CPU=$(awk -v d=$((b1 - b0)) -v t="$TICK" -v s="$elapsed" 'BEGIN {printf "%.1f", 100 * d / t / s}')
        BROKER_RSS=$(status_kb "$BROKER_PID" VmRSS)
        BROKER_HWM=$(status_kb "$BROKER_PID" VmHWM)
    fi
    say "$mode: $alive of ${#LANE_PIDS[@]} processes alive, median $(eval echo "\$TOOL_CPU_$mode") % of a core each"
    stop_pids "${LANE_PIDS[@]}"
    LANE_PIDS=()
}

sub_value() { awk -F= -v key="$1" '$1 == key {print $2}' "$WORK/sub.out"; }
# A topic leaf that brought nothing in the window has no lines.
leaf_rate() { value=$(sub_value "leaf_$1_per_second"); echo "${value:-0.0}"; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f MiB", k / 1024}'; }

start_broker
BROKER_RSS_IDLE=$(status_kb "$BROKER_PID" VmRSS)
start_simulators
if [ "$PUBLISHER" = standin ]; then
    run standin
    publisher_mode=standin
else
    run plain
    run broker
    publisher_mode=broker
fi
errors=$(cat "$WORK"/lane-*/"$publisher_mode".err | sort | uniq -c | sort -rn | head -5)

cat <<EOF
### Fleet: $FLEET lanes, one mosquitto, $RUN_SECONDS s

Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores, $(uname -sr), $(mosquitto -h 2>/dev/null | head -1 | sed 's/ is .*//'); publisher: $PUBLISHER.

| figure | value |
|---|---:|
| messages a second at the subscriber (qelvo/#, retained left out) | $(sub_value messages_per_second) |
| of them readings | $(leaf_rate readings) |
| of them status | $(leaf_rate status) |
| of them calibrations | $(leaf_rate calibrations) |
| PUBLISH packets a second received by the broker (\$SYS) | $(sub_value sys_broker_publish_messages_received_per_second) |
| all packets a second received by the broker (\$SYS) | $(sub_value sys_broker_messages_received_per_second) |
| bytes a second received by the broker (\$SYS) | $(sub_value sys_broker_bytes_received_per_second) |
| publishes dropped by the broker (\$SYS, total) | $(value=$(sub_value sys_broker_publish_messages_dropped_last); echo "${value:-not reported}") |
| readings payload, mean | $(sub_value leaf_readings_payload_bytes) B |
| readings topic, mean | $(sub_value leaf_readings_topic_bytes) B |
| latency, readings' time to the subscriber, median | $(sub_value latency_median_ms) ms |
| latency, 99th percentile | $(sub_value latency_p99_ms) ms |
| latency, slowest | $(sub_value latency_max_ms) ms |
| latency samples | $(sub_value latency_samples) |
| broker's processor time (utime+stime) | $BROKER_CPU % of a core |
| broker's resident memory at the end (VmRSS / VmHWM) | $(mib "$BROKER_RSS") / $(mib "$BROKER_HWM") |
| broker's resident memory before any client (VmRSS) | $(mib "$BROKER_RSS_IDLE") |
EOF
if [ "$PUBLISHER" != standin ]; then
    cat <<EOF
| tool's processor time without a broker, median per process | $TOOL_CPU_plain % of a core |
| tool's processor time with the broker, median per process | $TOOL_CPU_broker % of a core |
| added by the broker link | $(awk -v a="$TOOL_CPU_broker" -v b="$TOOL_CPU_plain" 'BEGIN {printf "%+.3f", a - b}') % of a core |
| slowest tool, without / with | $TOOL_CPU_MAX_plain / $TOOL_CPU_MAX_broker % |
| records a second per tool, without / with | $RECORDS_plain / $RECORDS_broker |
| tool's resident memory at the end, median, without / with | $(mib "$TOOL_RSS_plain") / $(mib "$TOOL_RSS_broker") |
| tools alive at the end, without / with | $ALIVE_plain / $ALIVE_broker of $FLEET |
EOF
fi
echo
[ -z "$errors" ] || { echo "Most frequent stderr lines of the lanes (count, line):"; echo; echo '```'; echo "$errors"; echo '```'; }
echo
echo "Raw figures of the subscriber:"
echo
echo '```'
cat "$WORK/sub.out"
echo '```'
# A lane that ended early makes the figures a smaller fleet's.
for mode in plain broker standin; do
    alive=ALIVE_$mode
    [ -z "${!alive:-}" ] || [ "${!alive}" = "$(if [ "$mode" = standin ]; then echo $((2 * FLEET)); else echo "$FLEET"; fi)" ] || {
        say "$mode: only ${!alive} of the lanes' processes lasted the run"
        exit 1
    }
done
