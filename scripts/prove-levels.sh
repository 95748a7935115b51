#!/usr/bin/env bash
# Proves every shipped level winnable at a human pace: the player program (trayfall --autoplay)
# plays them all from a fresh save against the game's built-in server, and the step fails when a
# level is lost, won with less than 20 % of its time left, or not reached. Levels that fail are
# re-tuned in the content, not in the player.
#
#   scripts/prove-levels.sh [BUILD_DIR] [LEVELS]    # defaults: build/debug, every level (A-B picks some)
#
# PROVE_MIN_TIME_LEFT sets another share in percent. The whole run's log is kept in the run folder
# when the step fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/debug}
levels=${2:-}
min=${PROVE_MIN_TIME_LEFT:-20}
game="$build/bin/trayfall"
[[ -x "$game" ]] || { echo "prove-levels: no $game (build it first)" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/prove-levels.XXXXXX")
args=(--headless --autoplay --min-time-left "$min" --data-dir "$dir")
[[ -n "$levels" ]] && args+=(--levels "$levels")

start=$SECONDS
rc=0
"$game" "${args[@]}" >"$dir/run.log" 2>"$dir/engine.log" || rc=$?
took=$((SECONDS - start))

grep -E '^level [0-9]+: ' "$dir/run.log" || true
grep -E '^autoplay: ' "$dir/run.log" || true
summary=$(grep -E '^autoplay: levels ' "$dir/run.log" || true)
played=$(sed -nE 's/.*: ([0-9]+) played,.*/\1/p' <<<"$summary")
lost=$(sed -nE 's/.* ([0-9]+) lost,.*/\1/p' <<<"$summary")
tight=$(sed -nE 's/.* ([0-9]+) tight .*/\1/p' <<<"$summary")
missing=$(sed -nE 's/.* ([0-9]+) not reached.*/\1/p' <<<"$summary")
echo "prove-levels: ${played:-?} levels played, ${lost:-?} lost, ${tight:-?} tight (under ${min} % of the time left), ${missing:-?} not reached, ${took} s"

case $rc in
0) rm -rf "$dir"; echo "prove-levels: every level holds" ;;
3) echo "prove-levels: FAILED (the run's logs are in $dir)"; exit 1 ;;
*) echo "prove-levels: the game stopped with status $rc (logs in $dir):"; tail -n 20 "$dir/run.log" "$dir/engine.log"; exit 1 ;;
esac
