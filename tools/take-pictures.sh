#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Takes the README's pictures from the built tool on a virtual screen, and
# the look of a dark theme and of 144 dpi for review:
#
#   tools/take-pictures.sh BUILD OUT [readme|dark|dpi144|all]
#
# Each run gets its own Xvfb and openbox. Xvfb keeps its framebuffer in a
# file (-fbdir), and the pictures are read from there: xwd -root leaves the
# tool's 32-bit windows black. Needs Xvfb, openbox, xdotool, netpbm and, for
# the dark run, qt6ct.
set -euo pipefail

build=$(realpath "${1:?BUILD folder}")
out=$(realpath -m "${2:?OUT folder}")
scenes=${3:-all}
mkdir -p "$out"
work=$(mktemp -d)
pids=()

cleanup()
{
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A fresh screen of that size; the tool's files and settings stay in $work.
desktop()
{
    mkdir -p "$work/fb" "$work/data" "$work/config" "$work/runtime"
    chmod 700 "$work/runtime"
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1"x24 -fbdir "$work/fb" -nolisten tcp 3>"$work/display" 2>/dev/null &
    pids+=($!)
    local i
    for i in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$work/display")"
    export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
    export QT_QPA_PLATFORM=xcb
    openbox --sm-disable 2>/dev/null &
    pids+=($!)
    sleep 1
}

closedesktop()
{
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    pids=()
}

tool()
{
    "$build/qelvo" "$@" >>"$work/qelvo.log" 2>&1 &
    pids+=($!)
}

# The newest window of that exact title, once it shows.
window()
{
    local id
    id=$(timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" | tail -n1)
    sleep 0.7
    echo "$id"
}

# The whole screen, or the inside of one window.
grab()
{
    local name=$1 id=${2:-}
    # The pointer is in the framebuffer too: out of the way, in the corner.
    xdotool mousemove 0 "$(xdotool getdisplaygeometry | cut -d' ' -f2)"
    sleep 0.3
    if [ -z "$id" ]; then
        xwdtopnm "$work/fb/Xvfb_screen0" 2>/dev/null | pnmtopng >"$out/$name.png"
    else
        # xdotool's position of a framed window is the frame's; xwininfo
        # gives the inside's.
        local info x y width height
        info=$(xwininfo -id "$id")
        x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
        y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
        width=$(sed -n 's/.*Width: *//p' <<<"$info")
        height=$(sed -n 's/.*Height: *//p' <<<"$info")
        xwdtopnm "$work/fb/Xvfb_screen0" 2>/dev/null | pnmcut -left "$x" -top "$y" -width "$width" -height "$height" \
            | pnmtopng >"$out/$name.png"
    fi
    echo "$out/$name.png"
}

# A point of a window, in its pixels on the screen.
click()
{
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# A button's centre at 96 dpi, for a window drawn at SCALE dpi.
button()
{
    local scale=$1 x=$2 y=$3
    echo $((x * scale / 96)) $((y * scale / 96))
}

readme()
{
    desktop 1366x768
    tool --simulate --cal-seconds 600 --preheat 1 --seed 3
    local main
    main=$(window 流量分析仪)
    sleep 3
    # The dialog in its three layouts, each cancelled.
    local dialog
    click "$main" $(button 96 502 295)
    dialog=$(window 流量标定)
    grab calibration-dialog "$dialog"
    xdotool key Escape
    click "$main" $(button 96 502 517)
    dialog=$(window 压力标定)
    grab calibration-dialog-single "$dialog"
    xdotool key Escape
    click "$main" $(button 96 502 407)
    dialog=$(window 氧化锆调零)
    grab calibration-dialog-zeroing "$dialog"
    xdotool key Escape
    # A pressure calibration running: its lamp blinks, its button waits.
    click "$main" $(button 96 502 517)
    dialog=$(window 压力标定)
    xdotool type 101.3
    xdotool key Return
    sleep 3
    grab screenshot "$main"
    sleep 1
    grab screenshot-next-tick "$main"
    closedesktop

    desktop 1366x768
    tool --simulate --trend --seed 3
    window 流量分析仪 >/dev/null
    sleep 150
    grab trend
    closedesktop
}

# The main window with the oxygen dialog refusing "abc", the trend beside
# it, and the port failure box of a second tool on a port that is not there.
overview()
{
    local name=$1 screen=$2 scale=$3
    desktop "$screen"
    tool --simulate --trend --seed 3
    local main
    main=$(window 流量分析仪)
    sleep 20
    click "$main" $(button "$scale" 502 352)
    window 氧气标定 >/dev/null
    xdotool type abc
    xdotool key Return
    window qelvo >/dev/null
    grab "$name"
    tool --port COM2=/nonexistent/qelvo
    sleep 3
    grab "$name-port"
    closedesktop
}

dark()
{
    mkdir -p "$work/config/qt6ct"
    cat >"$work/config/qt6ct/qt6ct.conf" <<EOF
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
EOF
    QT_QPA_PLATFORMTHEME=qt6ct overview dark-theme 1366x768 96
}

dpi144()
{
    # Qt turns the font DPI into a scale of 1.5; rounded down, the DPI
    # reaches the fonts alone and the window grows with them.
    QT_FONT_DPI=144 overview dpi-144 1920x1080 144
    QT_FONT_DPI=144 QT_SCALE_FACTOR_ROUNDING_POLICY=Floor overview dpi-144-fonts 1920x1080 144
}

case $scenes in
readme) readme ;;
dark) dark ;;
dpi144) dpi144 ;;
all) readme; dark; dpi144 ;;
*) echo "take-pictures.sh: unknown scene $scenes" >&2; exit 2 ;;
esac
