#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later

# fresh-machine.sh [CHROOT [REPOSITORY]]
#
# CI's run on a machine that has nothing of ours yet: a minimal Debian 12
# made anew by mmdebstrap in CHROOT (default /var/tmp/qelvo-fresh; left
# afterwards to look into), a clean clone of REPOSITORY's HEAD (default this
# checkout's) in it, and `CI=true bash .ci/run` there with no standard
# input, a read-only shared/ beside the clone and a bare environment. Run
# as root on the host; not part of `make test`. What the run prints goes to
# standard output; its status is the script's.
#
# QELVO_CI_SANITIZE (0, 1 or auto) and JOBS are handed on to the run;
# FRESH_SHARED is the shared/ to lay beside the clone (REPOSITORY/../shared).
# FRESH_STAGE=ci (default) runs .ci/run; FRESH_STAGE=test runs only
# `make test` and `make test-package`, quicker when only those are in doubt.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
root=${1:-/var/tmp/qelvo-fresh}
repo=${2:-$here}
shared=${FRESH_SHARED:-$repo/../shared}
stage=${FRESH_STAGE:-ci}

[ "$(id -u)" -eq 0 ] || { echo "fresh-machine.sh: run as root (mmdebstrap, mount, chroot)" >&2; exit 1; }
command -v mmdebstrap > /dev/null || { echo "fresh-machine.sh: needs mmdebstrap (apt-get install mmdebstrap)" >&2; exit 1; }

# A new chroot each time: what the last run installed must not help this
# one. Only one that this script made is taken away, and never while
# anything is mounted in it.
marker=etc/qelvo-fresh-machine
if [ -e "$root" ]; then
    [ -e "$root/$marker" ] || { echo "fresh-machine.sh: $root exists and is not one of ours; not touched" >&2; exit 1; }
    if findmnt -rn -o TARGET | grep -q "^$(realpath "$root")/"; then
        echo "fresh-machine.sh: something is still mounted in $root; not touched" >&2
        exit 1
    fi
    rm -rf "$root"
fi
# git, make and ca-certificates are what it takes to clone and start
# .ci/run; sudo is on most machines a person sets up. Nothing else:
# `make deps` must bring the rest.
mmdebstrap --variant=apt --include=git,make,ca-certificates,sudo bookworm "$root" \
    "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main"
touch "$root/$marker"
# The chroot shares the host's network: packages that come with a service
# (mosquitto) must not start it there, as in any chroot.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

# Mounted in this order, taken away in the reverse one, whatever happens.
mounted=()
cleanup() {
    local i pid left=() tries=50
    # What the run left behind (a stray server), each by its id, so that
    # the folders can be unmounted.
    for pid in $(ls /proc | grep -x '[0-9]*'); do
        [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$(realpath "$root")" ] && kill "$pid" 2>/dev/null && left+=("$pid")
    done
    for pid in "${left[@]}"; do
        while [ -e "/proc/$pid" ] && [ $((tries -= 1)) -gt 0 ]; do sleep 0.1; done
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" || umount -l "${mounted[i]}" || echo "fresh-machine.sh: still mounted: ${mounted[i]}" >&2
    done
}
trap cleanup EXIT
mnt() { # mnt TARGET MOUNT-ARGS...
    local target=$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounted+=("$target")
}
mnt "$root/proc" -t proc proc
mnt "$root/sys" -t sysfs sysfs
mnt "$root/dev" --bind /dev
mnt "$root/dev/pts" --bind /dev/pts
mnt "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
mnt "$root/tmp" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
mnt "$root/run" -t tmpfs -o mode=755,nosuid,nodev tmpfs
# What a booted Debian makes in /run: the serial ports' lock folder.
mkdir -m 1777 "$root/run/lock"
# shared/ as CI lays it: beside the clone, without write bits.
if [ -d "$shared" ]; then
    mnt "$root/root/shared" --bind "$shared"
    mount -o remount,bind,ro "$root/root/shared"
fi

case $stage in
ci) run='CI=true bash .ci/run' ;;
test) run='make test && make test-package' ;;
*) echo "fresh-machine.sh: FRESH_STAGE is ci or test, not $stage" >&2; exit 2 ;;
esac

# The clone is made from the host: a worktree's git folder is not in the
# chroot.
git clone -q --no-local "$repo" "$root/root/qelvo"
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 ${QELVO_CI_SANITIZE:+QELVO_CI_SANITIZE=$QELVO_CI_SANITIZE} ${JOBS:+JOBS=$JOBS} \
    /bin/bash -c "set -e
        cd /root/qelvo
        echo \"fresh clone at \$(git log -1 --format='%h %s')\"
        dpkg-query -W -f='\${Status}' debhelper 2>/dev/null | grep -q 'ok installed' \\
            && echo 'debhelper: installed before the run' || echo 'debhelper: not installed before the run'
        start=\$(date +%s)
        status=0
        $run < /dev/null || status=\$?
        echo \"status \$status after \$((\$(date +%s) - start)) s\"
        exit \$status"
