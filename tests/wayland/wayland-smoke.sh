#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later

# wayland-smoke.sh BIN_DIR SUPPORT_DIR
#
# The tool on Wayland: a headless weston of its own, in a private runtime
# folder, then the tool against the simulator on it.
set -u
bin=$1 support=$2
command -v weston >/dev/null || { echo "weston is not installed"; exit 77; }
[ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland*' -print -quit 2>/dev/null)" ] \
    || { echo "Qt's Wayland platform (qt6-wayland) is not installed"; exit 77; }

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime XDG_DATA_HOME=$runtime/data
socket=qelvo-test
weston --backend=headless-backend.so --socket=$socket --idle-time=0 --log="$runtime/weston.log" &
compositor=$!
trap 'kill -TERM $compositor 2>/dev/null; wait $compositor 2>/dev/null; rm -rf "$runtime"' EXIT
i=0
until [ -S "$runtime/$socket" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 $compositor 2>/dev/null; then
        echo "FAIL: weston did not start"; cat "$runtime/weston.log"; exit 1
    fi
    sleep 0.1
done

unset DISPLAY
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
mkdir "$runtime/run"
"$support/tool-against-simulator.sh" "$bin" "$runtime/run" 4 || { cat "$runtime/run/tool.err"; exit 1; }
