#!/usr/bin/env bash
# A short run of every fuzz target on its corpus: tests/fuzz/smoke.sh SECONDS [PARALLEL]
# The targets are those the fuzz build lists (build/fuzz/fuzz-targets.txt), already built; with
# TRAYFALL_FUZZ_PRESET=asan, those of the asan build (build/asan). A target
# that breaks fails the run, unless known-crashing.txt names it: its reader has a known fault whose
# fix has not landed, so its result is shown and not counted. A named target that passes is
# reported, so that its line can go.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-10}
parallel=${2:-1}
build=build/${TRAYFALL_FUZZ_PRESET:-fuzz}
list=$build/fuzz-targets.txt
logs=$build/smoke
mkdir -p "$logs"
known=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' tests/fuzz/known-crashing.txt | tr -d ' ')

# One target per process, PARALLEL at a time; the shell's own notes of a crashed child are dropped
# (the target's log has the report).
# shellcheck disable=SC2016
xargs -P "$parallel" -I{} bash -c 'exec 2>/dev/null; TRAYFALL_FUZZ_NO_BUILD=1 scripts/fuzz.sh "$1" "$2" >"$3/$1.log" 2>&1; echo $? >"$3/$1.rc"' \
    _ {} "$seconds" "$logs" < "$list"

failed=0
while read -r target; do
    rc=$(cat "$logs/$target.rc")
    runs=$(grep -o 'number_of_executed_units: [0-9]*' "$logs/$target.log" | grep -o '[0-9]*$' || echo 0)
    if grep -qx "$target" <<<"$known"; then
        if [ "$rc" = 0 ]; then
            echo "fuzz $target: passed, $runs inputs — listed in tests/fuzz/known-crashing.txt: remove its line"
        else
            echo "fuzz $target: fails as known (exit $rc, tests/fuzz/known-crashing.txt); not counted"
            grep -m1 -E 'ERROR|FUZZ_CHECK|terminate called' "$logs/$target.log" | sed 's/^/    /' || true
        fi
    elif [ "$rc" = 0 ]; then
        echo "fuzz $target: passed, $runs inputs"
    else
        echo "fuzz $target: FAILED (exit $rc); the input is in $build/artifacts/$target/"
        tail -n 60 "$logs/$target.log"
        failed=1
    fi
done < "$list"
exit "$failed"
