#!/usr/bin/env bash
# Backs up trayfall-server's database while the server runs, into a new file of DEST.
#
#   scripts/backup-server.sh DATABASE DEST
#
# DATABASE is what --db names: a SQLite file (or sqlite:FILE) or a postgresql:// address.
# SQLite is copied with its online backup (a consistent copy; writers wait only for moments) and
# the copy is checked; PostgreSQL is dumped with pg_dump in its custom format. The backup is
# readable by its owner only (it holds payout details) and its path is printed.
# Restoring is in docs/deployment.md.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 DATABASE DEST" >&2
    exit 2
fi
database=$1
dest=$2
umask 077
mkdir -p -- "$dest"
stamp=$(date -u +%Y%m%dT%H%M%SZ)

case "$database" in
postgresql://* | postgres://*)
    out="$dest/trayfall-$stamp.dump"
    pg_dump --format=custom --no-owner --file="$out" --dbname="$database"
    # A dump that lists is a dump that restores.
    pg_restore --list "$out" >/dev/null
    ;;
*)
    file=${database#sqlite:}
    if [ ! -f "$file" ]; then
        echo "$0: no SQLite file $file" >&2
        exit 1
    fi
    out="$dest/trayfall-$stamp.db"
    # The copy's path is quoted for sqlite3's dot-command, where nothing escapes a quote.
    case "$out" in *"'"*)
        echo "$0: DEST may not contain a single quote" >&2
        exit 2
        ;;
    esac
    case "$file" in -*) file="./$file" ;; esac
    sqlite3 -bail "$file" ".timeout 10000" ".backup main '$out'"
    check=$(sqlite3 -bail "$out" "PRAGMA integrity_check;")
    if [ "$check" != "ok" ]; then
        echo "$0: the copy $out fails its integrity check: $check" >&2
        exit 1
    fi
    ;;
esac
echo "$out"
