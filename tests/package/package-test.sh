#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later

# package-test.sh build|check|install SOURCE_DIR OUT_DIR SUPPORT_DIR
#
# build: the source and binary packages, built with dpkg-buildpackage into
# OUT_DIR. check and install then run side by side on what build left.
# check: the Debian changelog against CHANGELOG.md, the fields,
# hardening-check on every executable, lintian on source and binaries, the
# unpacked programs, man pages, desktop entry and metainfo. install: where
# it may (root or sudo without a password, neither package installed yet),
# installs them, holds dpkg -L against the packages' trees, runs
# autopkgtest on the installed programs, purges them and looks for
# anything left behind; else it ends as skipped (77) after the rest passed.
set -u
mode=$1 src=$2 out=$3 support=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

if [ "$mode" = build ]; then
maintainer=$(sed -n 's/^Maintainer: //p' "$src/debian/control")
cmake -DIN="$src/CHANGELOG.md" -DOUT="$work/changelog" -DPACKAGE=qelvo "-DMAINTAINER=$maintainer" \
    -P "$src/cmake/DebianChangelog.cmake" || fail "DebianChangelog.cmake"
cmp -s "$work/changelog" "$src/debian/changelog" \
    || fail "debian/changelog is not what CHANGELOG.md gives; make debian/changelog writes it"

jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
start=$(date +%s)
"$src/tests/package/build-deb.sh" "$src" "$out" "$jobs" >/dev/null || fail "build-deb.sh"
echo "dpkg-buildpackage: $(($(date +%s) - start)) s"
fi
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -SVersion)
arch=$(dpkg --print-architecture)
tool=$out/qelvo_${version}_$arch.deb sim=$out/qelvo-sim_${version}_$arch.deb
cli=$out/qelvo-cli_${version}_$arch.deb broker=$out/qelvo-broker_${version}_$arch.deb
report=$out/qelvo-report_${version}_$arch.deb
packages="qelvo qelvo-sim qelvo-cli qelvo-broker qelvo-report"
for f in "$tool" "$sim" "$cli" "$broker" "$report" "$out/qelvo_$version.dsc"; do [ -s "$f" ] || fail "no $f"; done
[ "$mode" = build ] && exit 0
# The programs, unpacked or installed, run headless in folders of this run.
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY

if [ "$mode" = check ]; then

field() { dpkg-deb -f "$1" "$2"; }
depends=$(field "$tool" Depends)
for needed in libqt6widgets6 libqt6serialport6 libqt6charts6 fonts-arphic-uming fonts-arphic-ukai fonts-liberation2 fonts-dejavu-core; do
    echo "$depends" | grep -q "$needed" || fail "qelvo's Depends lacks $needed: $depends"
done
case $depends in *qt6-wayland* | *qelvo-sim* | *qelvo-cli* | *qelvo-broker* | *qelvo-report*)
    fail "qelvo depends on what it only recommends or suggests: $depends" ;;
esac
field "$tool" Recommends | grep -q qt6-wayland || fail "qelvo's Recommends lacks qt6-wayland"
# The window runs no qelvo-cli: it needs of it neither of the modules, now
# packages of their own.
field "$tool" Recommends | grep -q qelvo-cli && fail "qelvo recommends qelvo-cli: $(field "$tool" Recommends)"
for package in "$tool" "$cli"; do
    for module in qelvo-broker qelvo-report; do
        field "$package" Recommends | grep -q "$module (= " || fail "$package does not recommend $module"
    done
done
field "$tool" Suggests | grep -q qelvo-sim || fail "qelvo does not suggest qelvo-sim"
dpkg-deb -c "$tool" >"$work/qelvo.contents" && dpkg-deb -c "$sim" >"$work/qelvo-sim.contents" \
    && dpkg-deb -c "$cli" >"$work/qelvo-cli.contents" && dpkg-deb -c "$broker" >"$work/qelvo-broker.contents" \
    && dpkg-deb -c "$report" >"$work/qelvo-report.contents" || fail "dpkg-deb -c"
grep -q '/usr/bin/qelvo-sim$' "$work/qelvo.contents" && fail "qelvo holds the simulator"
grep -q '/usr/bin/qelvo-sim$' "$work/qelvo-sim.contents" || fail "qelvo-sim lacks the simulator"
# The broker client, which both programs load only with a broker set, is a
# package of its own, and only it needs the client and TLS libraries.
grep -q '/qelvo/qelvo-broker\.so$' "$work/qelvo-broker.contents" || fail "qelvo-broker lacks the broker client"
grep -q '/qelvo-broker\.so$' "$work/qelvo.contents" "$work/qelvo-cli.contents" && fail "qelvo or qelvo-cli holds the broker client"
field "$broker" Depends | grep -q libmosquitto1 || fail "qelvo-broker's Depends lacks libmosquitto1"
# The calibration record's PDF and print preview, qelvo-cli report's and
# the window's Ctrl+P, are a package of their own too, with the fonts the
# PDF embeds: qelvo-cli needs no Qt Gui and no font.
grep -q '/qelvo/qelvo-report\.so$' "$work/qelvo-report.contents" || fail "qelvo-report lacks the calibration record's module"
grep -q '/qelvo-report\.so$' "$work/qelvo.contents" "$work/qelvo-cli.contents" && fail "qelvo or qelvo-cli holds the record's module"
for needed in libqt6printsupport6 libqt6widgets6 libqt6gui6 fonts-arphic-uming fonts-liberation2; do
    field "$report" Depends | grep -q "$needed" || fail "qelvo-report's Depends lacks $needed: $(field "$report" Depends)"
done
for package in "$tool" "$cli"; do
    field "$package" Depends | grep -q 'libmosquitto\|libssl' && fail "$package depends on the broker client's libraries"
done
field "$cli" Depends | grep -q 'libqt6gui\|libqt6widgets\|libqt6printsupport\|fonts-' \
    && fail "qelvo-cli depends on Qt Gui or a font: $(field "$cli" Depends)"

root=$work/root
for deb in "$tool" "$sim" "$cli" "$broker" "$report"; do dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb"; done
ldd "$root/usr/bin/qelvo-cli" >"$work/qelvo-cli.ldd" || fail "ldd qelvo-cli"
grep -q 'libQt6\(Gui\|Widgets\|PrintSupport\)' "$work/qelvo-cli.ldd" && fail "qelvo-cli loads Qt Gui: $(cat "$work/qelvo-cli.ldd")"

# The five properties every executable must have; control flow marks cannot
# be had on Debian 12 (see debian/rules), stack clash probes only show where
# a frame is large.
for exe in $(find "$root" -type f -perm -u+x); do
    file -b "$exe" | grep -q '^ELF' || continue
    report=$(hardening-check --nocfprotection "$exe") || { echo "$report"; fail "hardening-check ${exe#"$root"}"; }
    echo "$report"
    for line in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
        "Read-only relocations" "Immediate binding"; do
        echo "$report" | grep -q "^ $line: yes" || fail "${exe#"$root"}: $line is not yes"
    done
done

said=$("$root/usr/bin/qelvo" --version) || fail "qelvo --version"
[ "$said" = "qelvo $version" ] || fail "qelvo --version says '$said'"
"$root/usr/bin/qelvo-sim" --version >/dev/null || fail "qelvo-sim --version"
for page in qelvo qelvo-sim qelvo-cli; do
    for section in OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
        gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.SH \"*$section" || fail "$page.1 has no $section"
    done
done
for package in $packages; do
    cmp -s "$root/usr/share/doc/$package/copyright" "$src/debian/copyright" || fail "$package: no copyright"
    gzip -dc "$root/usr/share/doc/$package/changelog.gz" | cmp -s - "$src/debian/changelog" || fail "$package: changelog.gz"
done
for size in 16 32 48 64 128 256; do
    [ -s "$root/usr/share/icons/hicolor/${size}x$size/apps/qelvo.png" ] || fail "no $size px icon"
done
desktop-file-validate "$root/usr/share/applications/qelvo.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"

# Any tag at all, information and pedantic ones included, is a finding.
lintian --pedantic -I "$out"/qelvo_"${version}"_"$arch".changes >"$work/lintian.log" 2>&1
if grep -q '^[EWIP]:' "$work/lintian.log"; then
    cat "$work/lintian.log"
    fail "lintian tags"
fi
echo "lintian --pedantic -I: no tags on the source and binary packages"

mkdir "$work/run"
"$support/tool-against-simulator.sh" "$root/usr/bin" "$work/run" 4 || fail "unpacked tool against unpacked simulator"

# The record from the unpacked programs: the PDF through the unpacked
# module; with qelvo-cli alone, text and HTML as ever and the PDF refused
# in one line that names the package, with status 9.
unset QELVO_REPORT_MODULE
"$root/usr/bin/qelvo-cli" report --format pdf --output "$work/record.pdf" 2>"$work/record.err" \
    || fail "report --format pdf ended with status $?: $(cat "$work/record.err")"
head -c 5 "$work/record.pdf" | grep -q '%PDF-' || fail "report --format pdf wrote no PDF"
alone=$work/cli-alone
dpkg-deb -x "$cli" "$alone" || fail "dpkg-deb -x $cli"
for format in text html; do
    "$alone/usr/bin/qelvo-cli" report --format $format >"$work/record.$format" 2>"$work/record.err" \
        || fail "qelvo-cli alone: report --format $format ended with status $?: $(cat "$work/record.err")"
    [ -s "$work/record.$format" ] || fail "qelvo-cli alone: report --format $format wrote nothing"
done
"$alone/usr/bin/qelvo-cli" report --format pdf --output "$work/alone.pdf" 2>"$work/record.err"
status=$?
[ $status -eq 9 ] && [ "$(wc -l <"$work/record.err")" -eq 1 ] && grep -q 'qelvo-report' "$work/record.err" \
    && [ ! -e "$work/alone.pdf" ] || fail "qelvo-cli alone: report --format pdf, status $status: $(cat "$work/record.err")"
exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=
elif sudo -n true 2>/dev/null; then
    as_root="sudo -n"
else
    echo "SKIP: neither root nor sudo without a password: not installed, no autopkgtest"
    exit 77
fi
# One package test at a time installs on this machine.
exec 9>/run/lock/qelvo-package-test.lock
flock -w 900 9 || fail "another package test holds the machine"
for package in $packages; do
    if dpkg-query -W -f='${db:Status-Status}' $package 2>/dev/null | grep -qv '^not-installed$'; then
        echo "SKIP: $package is installed on this machine already; not touched, no autopkgtest"
        exit 77
    fi
done
trap '$as_root dpkg --purge $packages >/dev/null 2>&1; rm -rf "$work"' EXIT

# What each package's tree holds, as dpkg -L names it.
tree() { dpkg-deb --fsys-tarfile "$1" | tar -t | sed 's|^\.||; s|/$||; /^$/d' | sort; }
tree "$tool" >"$work/qelvo.tree"
tree "$sim" >"$work/qelvo-sim.tree"
tree "$cli" >"$work/qelvo-cli.tree"
tree "$broker" >"$work/qelvo-broker.tree"
tree "$report" >"$work/qelvo-report.tree"
$as_root dpkg -i "$tool" "$sim" "$cli" "$broker" "$report" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
for package in $packages; do
    dpkg -L $package | sed '/^\/\.$/d' | sort >"$work/$package.listed"
    diff "$work/$package.tree" "$work/$package.listed" || fail "dpkg -L $package is not the package's tree"
    while read -r path; do
        [ -e "$path" ] || fail "$path of $package is not installed"
    done <"$work/$package.listed"
    [ -z "$(dpkg --verify $package)" ] || fail "dpkg --verify $package: $(dpkg --verify $package)"
done

start=$(date +%s)
$as_root autopkgtest "$tool" "$sim" "$cli" "$broker" "$report" "$out/qelvo_$version.dsc" -- null >"$out/autopkgtest.log" 2>&1
status=$?
sed -n '/@@@@ summary/,$p' "$out/autopkgtest.log" | grep -E 'PASS|FAIL|SKIP'
[ $status -eq 0 ] || { tail -n 40 "$out/autopkgtest.log"; fail "autopkgtest: status $status"; }
echo "autopkgtest: $(($(date +%s) - start)) s"

# shellcheck disable=SC2086 # one argument a package
$as_root dpkg --purge $packages >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg --purge"; }
for package in $packages; do
    dpkg-query -W -f='${db:Status-Status}' $package 2>/dev/null | grep -qv '^not-installed$' \
        && fail "$package is still known to dpkg after the purge"
    ls /var/lib/dpkg/info/$package.* >/dev/null 2>&1 && fail "dpkg still has files of $package"
    [ ! -e "/usr/share/doc/$package" ] || fail "/usr/share/doc/$package is left behind"
    # Every file and link; its folders go with them where no other package
    # owns them and nothing else was put there.
    while read -r path; do
        if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then
            fail "$path is left behind"
        fi
    done <"$work/$package.tree"
done
echo "installed, dpkg -L as the trees, autopkgtest passed, purged without a trace"
