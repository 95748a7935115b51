#!/usr/bin/env bash
# Proves every shipped level winnable at a human pace: the player program (trayfall --autoplay)
# plays them all from a fresh save against the game's built-in server, and the step fails when a
# level is lost, won with less than 20 % of its time left, or not reached. Levels that fail are
# re-tuned in the content, not in the player.
#
#   scripts/prove-levels.sh [BUILD_DIR] [LEVELS]    # defaults: build/debug, every level (A-B picks some)
#
# The items fall and settle differently on every run, so now and then a pile buries what the tray
# waits for. A run that fails is therefore followed by a second one from a fresh save, and the step
# fails when a level fails in both (or the second run fails for another reason): a level that
# holds in one run of two is named as a warning. PROVE_MIN_TIME_LEFT sets another share in percent.
# The runs' logs are kept in their folders when the step fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/debug}
levels=${2:-}
min=${PROVE_MIN_TIME_LEFT:-20}
game="$build/bin/trayfall"
[[ -x "$game" ]] || { echo "prove-levels: no $game (build it first)" >&2; exit 2; }

args=(--headless --autoplay --min-time-left "$min")
[[ -n "$levels" ]] && args+=(--levels "$levels")

# One run from a fresh save: prints its lines and summary, leaves its status in `rc`, its failing
# levels (lost, tight, not reached) in `failing` and its folder in `dir`.
prove() {
    dir=$(mktemp -d "${TMPDIR:-/tmp}/prove-levels.XXXXXX")
    local start=$SECONDS
    rc=0
    "$game" "${args[@]}" --data-dir "$dir" >"$dir/run.log" 2>"$dir/engine.log" || rc=$?
    local took=$((SECONDS - start))
    grep -E '^level [0-9]+: ' "$dir/run.log" || true
    grep -E '^autoplay: ' "$dir/run.log" || true
    local summary played lost tight missing
    summary=$(grep -E '^autoplay: levels ' "$dir/run.log" || true)
    played=$(sed -nE 's/.*: ([0-9]+) played,.*/\1/p' <<<"$summary")
    lost=$(sed -nE 's/.* ([0-9]+) lost,.*/\1/p' <<<"$summary")
    tight=$(sed -nE 's/.* ([0-9]+) tight .*/\1/p' <<<"$summary")
    missing=$(sed -nE 's/.* ([0-9]+) not reached.*/\1/p' <<<"$summary")
    echo "prove-levels: ${played:-?} levels played, ${lost:-?} lost, ${tight:-?} tight (under ${min} % of the time left), ${missing:-?} not reached, ${took} s"
    failing=$( { sed -nE 's/^autoplay: (lost|tight): //p' "$dir/run.log" | tr ',' '\n' | grep -oE '^ *[0-9]+' | tr -d ' '
                 sed -nE 's/^autoplay: not reached: ([0-9]+)-([0-9]+)$/\1 \2/p' "$dir/run.log" | while read -r a b; do seq "$a" "$b"; done
               } | sort -n | uniq)
}

stopped() {
    echo "prove-levels: the game stopped with status $rc (logs in $dir):"
    tail -n 20 "$dir/run.log" "$dir/engine.log"
    exit 1
}

prove
case $rc in
0) rm -rf "$dir"; echo "prove-levels: every level holds"; exit 0 ;;
3) ;;
*) stopped ;;
esac
first=$failing
firstDir=$dir
echo "prove-levels: failing in the first run: $(tr '\n' ' ' <<<"$first")- proving again from a fresh save"
prove
case $rc in
0) again="" ;;
3) again=$failing ;;
*) stopped ;;
esac
both=$(comm -12 <(sort <<<"$first") <(sort <<<"$again") | sort -n | tr '\n' ' ')
if [[ -n "${both// /}" ]]; then
    echo "prove-levels: FAILED: levels failing in both runs: $both(logs in $firstDir and $dir)"
    exit 1
fi
rm -rf "$firstDir" "$dir"
echo "prove-levels: every level holds in one run of two; failed once (a warning): $(cat <(echo "$first") <(echo "$again") | sort -n | uniq | tr '\n' ' ')"
