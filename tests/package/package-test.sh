#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later

# package-test.sh BUILD_DIR SUPPORT_DIR
#
# Makes the Debian package from the build, unpacks it into a throwaway
# root and tries what it installed: the programs' version, the tool
# against the simulator, the man pages, the desktop entry and the
# AppStream metainfo; lintian on the package, where it is installed.
set -u
build=$1 support=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/cpack/qelvo_*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6serialport6 libqt6charts6 fonts-arphic-uming fonts-arphic-ukai fonts-liberation2; do
    echo "$depends" | grep -q "$needed" || fail "Depends lacks $needed: $depends"
done
if echo "$depends" | grep -q qt6-wayland; then
    fail "qt6-wayland is a recommendation, not a dependency: $depends"
fi
dpkg-deb -f "$deb" Recommends | grep -q qt6-wayland || fail "Recommends lacks qt6-wayland"

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work XDG_DATA_HOME=$work/data
unset DISPLAY WAYLAND_DISPLAY
version=$("$root/usr/bin/qelvo" --version) || fail "qelvo --version"
[ "$version" = "qelvo $(dpkg-deb -f "$deb" Version)" ] || fail "qelvo --version says '$version'"
"$root/usr/bin/qelvo-sim" --version >/dev/null || fail "qelvo-sim --version"
if "$root/usr/bin/qelvo" --help | grep -q -- --list-ports; then
    "$root/usr/bin/qelvo" --list-ports >/dev/null || fail "qelvo --list-ports"
fi

for page in qelvo qelvo-sim; do
    gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.SH OPTIONS" || fail "no man page for $page"
done
[ -s "$root/usr/share/doc/qelvo/copyright" ] || fail "no copyright"
gzip -t "$root/usr/share/doc/qelvo/changelog.gz" || fail "changelog.gz"
for size in 16 32 48 64 128 256; do
    [ -s "$root/usr/share/icons/hicolor/${size}x$size/apps/qelvo.png" ] || fail "no $size px icon"
done
desktop-file-validate "$root/usr/share/applications/qelvo.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"

if command -v lintian >/dev/null; then
    lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1
    if grep -q "^E:" "$work/lintian.log"; then
        cat "$work/lintian.log"
        fail "lintian reports errors"
    fi
fi

mkdir "$work/run"
"$support/tool-against-simulator.sh" "$root/usr/bin" "$work/run" 4 || fail "installed tool against installed simulator"
echo "package $(basename "$deb") installs and runs"
