#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later

# deps-test.sh SOURCE_DIR
#
# Every package that debian/control's build and run relations and
# debian/tests/control's Depends name is one that `make deps` installs (or
# one of them provides it, or the source builds it). Then: a user who is
# neither root nor has sudo gets one line that says what root has to run.
set -eu
src=$1
status=0

deps=$(make -s --no-print-directory -C "$src" print-deps)
# shellcheck disable=SC2086 # one argument a package
provided=$(apt-cache show --no-all-versions $deps 2>/dev/null | sed -n 's/^Provides: //p' | tr ',' '\n' \
    | sed 's/(.*//; s/^ *//; s/ *$//')
own=$(sed -n 's/^Package: *//p' "$src/debian/control")
known=$(printf '%s\n' $deps $provided $own)

# The relations of fields $2... of the deb822 file $1, one a line, with
# versions, architectures and profiles left out.
relations() {
    file=$1
    shift
    for field in "$@"; do
        awk -v field="$field" '
            /^[^ \t#]/ { on = index($0, field ":") == 1; if (on) $0 = substr($0, length(field) + 2) }
            on && !/^#/ { print }' "$file"
    done | tr ',' '\n' | sed 's/([^)]*)//g; s/\[[^]]*\]//g; s/<[^>]*>//g; s/^[ \t]*//; s/[ \t]*$//' \
        | grep -v -e '^$' -e '^\$' -e '^@'
}

check() {
    while IFS= read -r relation; do
        satisfied=no
        for name in $(printf '%s' "$relation" | tr '|' ' '); do
            name=${name%%:*}
            if printf '%s\n' "$known" | grep -qxF "$name"; then satisfied=yes; fi
        done
        if [ $satisfied = no ]; then
            echo "FAIL: $1 names '$relation', which make deps does not install"
            status=1
        fi
    done
}

relations "$src/debian/control" Build-Depends Build-Depends-Arch Build-Depends-Indep Depends Pre-Depends \
    | check debian/control
relations "$src/debian/tests/control" Depends | check debian/tests/control

# The deps step as a user without root and without sudo, on a package that
# is not installed: the Makefile and what it reads, readable to that user.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
cp "$src/Makefile" "$work/Makefile"
cp "$src/debian/control" "$work/debian/control"
chmod -R a+rX "$work"
as_user=
[ "$(id -u)" -ne 0 ] || as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
if out=$($as_user make -s --no-print-directory -C "$work" deps DEB_PACKAGES=qelvo-no-such-package \
        SUDO=qelvo-no-such-sudo 2>&1); then
    echo "FAIL: deps without root and without sudo succeeded: $out"
    status=1
fi
# make adds its own "*** Error" line after ours (make[N] under a make).
ours=$(printf '%s\n' "$out" | grep -v -E '^make(\[[0-9]+\])?: \*\*\*' || true)
if [ "$(printf '%s\n' "$ours" | wc -l)" -ne 1 ] || ! printf '%s' "$ours" | grep -q 'as root.*apt-get install.* qelvo-no-such-package$'; then
    echo "FAIL: deps without root and without sudo said:"
    printf '%s\n' "$out"
    status=1
fi
[ $status -ne 0 ] || echo "make deps covers debian/control and debian/tests/control; without root: $ours"
exit $status
