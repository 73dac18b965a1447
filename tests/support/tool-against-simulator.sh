#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later

# tool-against-simulator.sh BIN_DIR WORK_DIR SECONDS
#
# Starts BIN_DIR/qelvo-sim with a link in WORK_DIR and its log of the wire,
# then BIN_DIR/qelvo on that link on whatever platform the environment
# names; lets it poll for SECONDS, ends it with SIGTERM, and checks that it
# was still running then, that it ended with status 0, and that the wire
# shows the handshake first and then a request every 600 ms.
set -u
bin=$1 work=$2 seconds=$3

fail() { echo "FAIL: $*"; exit 1; }

"$bin/qelvo-sim" --link "$work/com2" --log --preheat 0 >"$work/wire.log" 2>"$work/sim.err" &
sim=$!
trap 'kill -TERM $sim 2>/dev/null; wait $sim 2>/dev/null' EXIT
i=0
until [ -e "$work/com2" ]; do
    i=$((i + 1))
    [ $i -le 100 ] || fail "the simulator made no link: $(cat "$work/sim.err")"
    sleep 0.1
done

"$bin/qelvo" --port "COM2=$work/com2" >"$work/tool.out" 2>"$work/tool.err" &
tool=$!
sleep "$seconds"
kill -0 $tool 2>/dev/null || { wait $tool; fail "the tool ended by itself with status $?: $(cat "$work/tool.err")"; }
kill -TERM $tool
wait $tool
status=$?
# SIGTERM ends it as its close box does.
[ $status -eq 0 ] || fail "the tool ended with status $status on SIGTERM: $(cat "$work/tool.err")"

# "<ms> RX <hex>" lines: the handshake first, then the poll's requests.
awk '$2 == "RX" { print $1, substr($0, index($0, "RX") + 3) }' "$work/wire.log" >"$work/requests"
[ "$(head -n 1 "$work/requests" | cut -d' ' -f2-)" = "02 80 03 7B" ] \
    || fail "the first request is not the handshake: $(head -n 3 "$work/wire.log")"
polls=$(($(wc -l <"$work/requests") - 1))
least=$((seconds * 1000 / 600 - 3))
[ $polls -ge $least ] || fail "$polls requests after the handshake in $seconds s, expected $least or more"
median=$(awk 'NR > 1 { print $1 - last } { last = $1 }' "$work/requests" | sort -n \
    | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
[ "$median" -ge 500 ] && [ "$median" -le 800 ] \
    || fail "requests $median ms apart (median), expected about 600"
echo "handshake, then $polls requests $median ms apart (median)"
