#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later

# build-deb.sh SOURCE_DIR OUT_DIR [JOBS]
#
# Builds the source and binary packages from what SOURCE_DIR's git work
# tree holds (tracked files and new ones not ignored: never build folders),
# copied to OUT_DIR/qelvo-VERSION so that the work tree stays clean.
# dpkg-buildpackage leaves the .dsc, .tar.xz, .debs, .buildinfo and
# .changes in OUT_DIR, its log in OUT_DIR/build.log; the copy goes once
# the build succeeds.
set -euo pipefail
src=$(cd "$1" && pwd) out=$2 jobs=${3:-6}

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -SVersion)
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$out/qelvo-$version
mkdir "$stage"
# Files deleted from the work tree but not yet from the index are left out.
(cd "$src" && git ls-files -z --cached --others --exclude-standard \
    | while IFS= read -r -d '' f; do
        if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
    done \
    | tar -c --null -T - -f -) | tar -x -C "$stage" -f -

if ! (cd "$stage" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -us -uc) >"$out/build.log" 2>&1; then
    tail -n 60 "$out/build.log"
    echo "dpkg-buildpackage failed; the whole log is $out/build.log, the tree $stage" >&2
    exit 1
fi
rm -rf "$stage"
ls "$out"
