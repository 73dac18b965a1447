#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later

# uninstall-test.sh SOURCE_DIR BUILD_DIR
#
# `make install` and `make uninstall` with PREFIX=~/.local as dash passes it
# (the ~ unexpanded), recipes run by dash: every file goes, the folders the
# install made go, the user's own files and folders stay; a failure is a
# non-zero exit.
set -eu
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
status=0
fail() { echo "FAIL: $*"; status=1; }
mk() { HOME=$home dash -c "make -s --no-print-directory -C '$src' -o build SHELL=/bin/dash BUILD='$build' $*"; }

mkdir -p "$home/.local/bin"
echo mine > "$home/.local/bin/other"
mk install "PREFIX='~/.local'" > "$work/install.log" || { cat "$work/install.log"; fail "make install"; }
[ -x "$home/.local/bin/qelvo-cli" ] || fail "make install put no qelvo-cli in ~/.local/bin"
[ ! -e "$src/~" ] || fail "make install took ~ as a folder of the source"
echo mine > "$home/.local/share/applications/other.desktop"

mk uninstall "PREFIX='~/.local'" > "$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log"; fail "make uninstall"; }
left=$(find "$home" -name '*qelvo*')
[ -z "$left" ] || fail "left after make uninstall: $left"
empty=$(find "$home" -type d -empty)
[ -z "$empty" ] || fail "empty folders after make uninstall: $empty"
[ -f "$home/.local/bin/other" ] && [ -f "$home/.local/share/applications/other.desktop" ] \
    || fail "make uninstall removed the user's own files"

# Failures: no build to stage from, and a file that cannot be removed.
if mk uninstall "PREFIX='~/.local'" BUILD=/nonexistent > "$work/nobuild.log" 2>&1; then
    fail "make uninstall without a build exited 0"
fi
mk install "PREFIX='~/.local'" > /dev/null
rm "$home/.local/bin/qelvo-cli"
mkdir "$home/.local/bin/qelvo-cli"
touch "$home/.local/bin/qelvo-cli/kept"
if mk uninstall "PREFIX='~/.local'" > "$work/stuck.log" 2>&1; then
    cat "$work/stuck.log"
    fail "make uninstall exited 0 with a file it could not remove"
fi
[ $status -ne 0 ] || echo "install and uninstall under dash: nothing of ours left, the user's files kept, failures non-zero"
exit $status
