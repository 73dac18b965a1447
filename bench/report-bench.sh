#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later

# report-bench.sh BUILD [ROWS]
#
# qelvo-cli report on a year of a busy station's journal: ROWS rows (one
# million by default, half of them frames and half outcomes, spread evenly
# over the 365 days before today, over two ports), made up in a folder of
# its own. For a period of one day and of the whole year, in each format:
# the wall time and the peak resident memory (ru_maxrss of the process, by
# wait4 through Python's resource module). No X server, no instrument.
set -eu
build=$(cd "$1" && pwd)
rows=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/qelvo" "$work/config"

python3 - "$work/data/qelvo/calibrations.csv" "$rows" <<'PY'
import datetime, sys
path, rows = sys.argv[1], int(sys.argv[2])
points = rows // 2
today = datetime.date.today()
start = datetime.datetime.combine(today - datetime.timedelta(days=364), datetime.time(7, 0))
step = 365 * 86400 / points
kinds = [("压力标定", "high", "110 kPa", "1100", "02 A4 05 04 4C 3D", "等待低点标定", "waiting_low", "101.3 kPa", "110.0 kPa"),
         ("压力标定", "low", "80 kPa", "800", "02 A5 05 03 20 27", "标定成功", "succeeded", "110.0 kPa", "80.0 kPa"),
         ("氧化锆调零", "zeroing", "", "", "02 A1 03 5A", "调零成功", "succeeded", "20.90 %", "20.88 %"),
         ("温度标定", "low", "20 ℃", "200", "02 A9 05 00 C8 89", "标定失败", "failed", "25.0 ℃", "25.1 ℃")]
with open(path, "w", encoding="utf-8") as out:
    out.write("time,port,device,procedure,point,values,v,frame,outcome,outcome key,reading\n")
    for i in range(points):
        sent = start + datetime.timedelta(seconds=i * step)
        done = sent + datetime.timedelta(seconds=3.2)
        procedure, point, values, v, frame, outcome, key, before, after = kinds[i % len(kinds)]
        port = ("COM2", "/dev/ttyS1") if i % 3 else ("COM3", "/dev/ttyUSB0")
        stamp = lambda t: t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d+00:00" % (t.microsecond // 1000)
        out.write(f"{stamp(sent)},{port[0]},{port[1]},{procedure},{point},{values},{v},{frame},,,{before}\n")
        out.write(f"{stamp(done)},{port[0]},{port[1]},{procedure},{point},,,,{outcome},{key},{after}\n")
PY
size=$(du -m "$work/data/qelvo/calibrations.csv" | cut -f1)
echo "journal: $rows rows, $size MB"

# One run: wall seconds and peak resident MB.
measure() {
    python3 - "$@" <<'PY'
import os, resource, subprocess, sys, time
begin = time.monotonic()
process = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
_, status, usage = os.wait4(process.pid, 0)
print("%.2f s, %.0f MB peak, status %d" % (time.monotonic() - begin, usage.ru_maxrss / 1024, os.waitstatus_to_exitcode(status)))
PY
}

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
today=$(date +%F)
year=$(date -d '364 days ago' +%F)
printf '| period | format | time, peak resident memory |\n|---|---|---|\n'
for format in text html pdf; do
    for period in day year; do
        since=$today
        [ $period = day ] || since=$year
        printf '| %s | %s | %s |\n' "$period" "$format" \
            "$(measure "$build/qelvo-cli" report --since "$since" --format "$format" --output "$work/record.$format")"
    done
done
