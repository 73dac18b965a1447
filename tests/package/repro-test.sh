#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later

# repro-test.sh SOURCE_DIR OUT_DIR [JOBS]
#
# Builds the packages twice from two clones of SOURCE_DIR's HEAD (what is
# not committed is not in them): at paths of different lengths, under
# umask 022 and 077, in two time zones, one after the other, with the
# second clone's files all dated years back. Every .deb, debug symbols
# included, must come out byte for byte the same; their sha256 are listed.
set -euo pipefail
src=$(cd "$1" && pwd) out=$2 jobs=${3:-6}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

a=$out/a/qelvo b=$out/b/a/much/longer/path/to/the/second/clone/qelvo
git clone --quiet --no-hardlinks "$src" "$a"
git clone --quiet --no-hardlinks "$src" "$b"
find "$b" -path "$b/.git" -prune -o -exec touch -h -d '2011-03-04 05:06:07 UTC' {} +
echo "HEAD $(git -C "$src" rev-parse --short HEAD), built at $a and at $b"

start=$(date +%s)
(umask 022 && TZ=UTC LC_ALL=C.UTF-8 "$here/build-deb.sh" "$a" "$out/a/deb" "$jobs" >/dev/null)
(umask 077 && TZ=Asia/Shanghai LC_ALL=C "$here/build-deb.sh" "$b" "$out/b/deb" "$jobs" >/dev/null)
echo "two builds: $(($(date +%s) - start)) s"

same=yes
for deb in "$out"/a/deb/*.deb; do
    name=$(basename "$deb")
    sum_a=$(sha256sum <"$deb" | cut -d' ' -f1)
    sum_b=$( [ -e "$out/b/deb/$name" ] && sha256sum <"$out/b/deb/$name" | cut -d' ' -f1 || echo missing)
    if [ "$sum_a" = "$sum_b" ]; then
        echo "same     $sum_a  $name"
    else
        echo "DIFFERS  $sum_a  $name"
        echo "         $sum_b  (second build)"
        same=no
    fi
done
[ "$(ls "$out"/a/deb/*.deb | wc -l)" -eq "$(ls "$out"/b/deb/*.deb | wc -l)" ] || { echo "not the same .debs"; same=no; }
if [ $same = no ]; then
    command -v diffoscope >/dev/null && echo "diffoscope on the two shows where they differ"
    exit 1
fi
rm -rf "$a" "$b"
echo "reproducible: every .deb the same in both builds"
