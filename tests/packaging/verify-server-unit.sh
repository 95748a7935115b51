#!/bin/sh
# The server's systemd unit as systemd reads it: `systemd-analyze verify` on a copy whose ExecStart
# names the program just built (the packaged path exists only once the package is installed).
# Anything it says fails the test: an unknown or misspelt key is only a warning to systemd, and a
# hardening line it ignores would leave the service less confined than the unit file reads.
# Usage: verify-server-unit.sh UNIT PROGRAM WORKDIR
set -eu
command -v systemd-analyze >/dev/null || { echo "no systemd-analyze on this machine"; exit 77; }
unit=$1 program=$2 work=$3
mkdir -p "$work"
copy="$work/$(basename "$unit")"
sed "s|^ExecStart=/usr/bin/trayfall-server|ExecStart=$program|" "$unit" > "$copy"
grep -q "^ExecStart=$program" "$copy" || { echo "$unit: no ExecStart=/usr/bin/trayfall-server line"; exit 1; }
out=$(systemd-analyze verify --man=no "$copy" 2>&1) || { echo "$out"; exit 1; }
if [ -n "$out" ]; then
    echo "$out"
    exit 1
fi
echo "$unit: systemd-analyze verify has nothing to say"
