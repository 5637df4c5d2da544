#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The share test's world, run by test_share inside a network and mount namespace of its own
# (unshare --net --mount --fork): Samba's smbd on the loopback address serves <folder>/share,
# each workstation <folder>/ws1, ws2 mounts it through smbnetfs (FUSE, a connection of its own,
# so no change through one mount is seen by the kernel of the other), and runs store_copy in a
# UTS and mount namespace of its own with its own host name, machine id and boot id.
#   share.sh <folder> <store_copy> atonce   ws1 adds 15 sedatives while ws2 deletes 5 analgesics
#   share.sh <folder> <store_copy> follow   ws2 waits for the sedative that ws1 adds
# Each copy's exit code goes into <folder>/ws*/rc, what it said into <folder>/ws*/out and err.
set -u
T=$1
COPY=$2
SCENARIO=$3
FILE=127.0.0.1/practice/drugs.dat

ip link set lo up
# In a process group of its own (no --no-process-group): smbd ends by signalling its group.
smbd --foreground -s "$T/smb.conf" >"$T/smbd.log" 2>&1 &
SMBD=$!
stop() {
    for ws in ws1 ws2; do
        fusermount3 -u "$T/$ws/mnt" 2>/dev/null || umount -l "$T/$ws/mnt" 2>/dev/null
    done
    kill "$SMBD" 2>/dev/null
    wait "$SMBD" 2>/dev/null
}
trap stop EXIT

# Waits up to 20 s for a condition.
await() {
    i=0
    until eval "$1"; do
        i=$((i + 1))
        [ $i -lt 200 ] || { echo "gave up waiting for: $1" >&2; exit 3; }
        sleep 0.1
    done
}
await '[ -n "$(ss -ltnH "sport = :445")" ]'
for ws in ws1 ws2; do
    HOME="$T/$ws" smbnetfs "$T/$ws/mnt" -o config="$T/$ws/.smb/smbnetfs.conf,log_file=$T/$ws/smbnetfs.log" || exit 3
    await "[ -f '$T/$ws/mnt/$FILE' ]"
done

# A workstation: its own host name, machine id and boot id, then the copy with its input from
# a pipe that the script holds open (for reading too, so that opening it never waits).
start() {
    ws=$1
    shift
    mkfifo "$T/$ws/in"
    unshare --uts --mount sh -c '
        hostname "$0"
        for id in /etc/machine-id /var/lib/dbus/machine-id; do
            [ -e "$id" ] && mount --bind "$1/machine-id" "$id"
        done
        mount --bind "$1/boot_id" /proc/sys/kernel/random/boot_id
        shift
        exec "$@"' "pellarin-$ws" "$T/$ws" "$COPY" "$@" <"$T/$ws/in" >"$T/$ws/out" 2>"$T/$ws/err" &
    echo $! >"$T/$ws/pid"
}

case "$SCENARIO" in
atonce)
    start ws1 add "$T/ws1/mnt/$FILE" Wsa 15
    exec 3<>"$T/ws1/in"
    start ws2 delete "$T/ws2/mnt/$FILE" 5
    exec 4<>"$T/ws2/in"
    ;;
follow)
    start ws2 follow "$T/ws2/mnt/$FILE" Late001 10000
    exec 4<>"$T/ws2/in"
    start ws1 add "$T/ws1/mnt/$FILE" Late 1
    exec 3<>"$T/ws1/in"
    ;;
esac
await "grep -q ready '$T/ws1/out' && grep -q ready '$T/ws2/out'"
echo go >&4
echo go >&3
for ws in ws1 ws2; do
    wait "$(cat "$T/$ws/pid")"
    echo $? >"$T/$ws/rc"
done
exit 0
