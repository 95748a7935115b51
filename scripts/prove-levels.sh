#!/usr/bin/env bash
# Proves every shipped level winnable at a human pace, and the ramp of its pressure: the player
# program (trayfall --autoplay) plays them all from a fresh save against the game's built-in server,
# and the step fails when a level is lost, won with less than 20 % of its time left, or not reached,
# or when the median share of time left of a band of levels falls outside the band's design.
# Levels that fail are re-tuned in the content (tools/generate_tables.py), not in the player.
#
#   scripts/prove-levels.sh [BUILD_DIR] [LEVELS]    # defaults: build/debug, every level (A-B picks some)
#
# The run is repeatable: with one seed (PROVE_SEED, default 1) the items fall, settle and are tapped
# the same way every time, since the game's clocks follow its frames and the built-in server answers
# in lockstep with them. One run is therefore definitive. It is recorded; when it fails, the
# recording stays in the run's folder with its logs, and `trayfall --replay FILE` plays it back
# to the same end. PROVE_MIN_TIME_LEFT sets another least share in percent.
#
# The summary prints, per band of levels, the median share of time left and the median items and
# share of them lying partly under another; PROVE_CURVE=FILE also keeps the level lines, for
# scripts/difficulty-plot.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/debug}
levels=${2:-}
min=${PROVE_MIN_TIME_LEFT:-20}
seed=${PROVE_SEED:-1}
game="$build/bin/trayfall"
[[ -x "$game" ]] || { echo "prove-levels: no $game (build it first)" >&2; exit 2; }

# The designed bands: levels, and the least and most median share of time left.
mapfile -t bands < <(grep -vE '^(#|$)' scripts/time-left-bands)

dir=$(mktemp -d "${TMPDIR:-/tmp}/prove-levels.XXXXXX")
args=(--headless --autoplay --min-time-left "$min" --seed "$seed" --record "$dir/run.rec" --data-dir "$dir/save")
[[ -n "$levels" ]] && args+=(--levels "$levels")

start=$SECONDS
rc=0
"$game" "${args[@]}" >"$dir/run.log" 2>"$dir/engine.log" || rc=$?
took=$((SECONDS - start))
grep -E '^level [0-9]+: ' "$dir/run.log" || true
grep -E '^autoplay: ' "$dir/run.log" || true
[[ -n "${PROVE_CURVE:-}" ]] && grep -E '^level [0-9]+: ' "$dir/run.log" >"$PROVE_CURVE"

# Per band: the median share of time left of the first attempts won, and the median items and share
# under another; "bad" when the share is outside the band (only judged when every level is proved).
summary=$(sed -nE 's/^level ([0-9]+): (won|lost), stars [0-9]+, time left ([0-9]+) s of ([0-9]+) s, taps [0-9]+, items ([0-9]+), under ([0-9]+) %.*/\1 \2 \3 \4 \5 \6/p' "$dir/run.log" |
    awk -v bandlist="$(printf '%s;' "${bands[@]}")" -v judge="$([[ -z "$levels" ]] && echo 1 || echo 0)" '
    function median(a, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    !($1 in seen) { seen[$1] = 1; if ($2 == "won") { share[$1] = $3 / $4; items[$1] = $5; under[$1] = $6 } }
    END {
        nb = split(bandlist, list, ";")
        for (b = 1; b < nb; b++) {
            split(list[b], f, " "); split(f[1], r, "-")
            n = 0
            for (l = r[1] + 0; l <= r[2] + 0; l++) if (l in share) { n++; s[n] = share[l]; it[n] = items[l]; u[n] = under[l] }
            if (n == 0) continue
            ms = median(s, n); mi = median(it, n); mu = median(u, n)
            verdict = (ms < f[2] - 1e-9 || ms > f[3] + 1e-9) ? (judge ? "bad" : "outside") : "ok"
            printf "prove-levels: levels %s: median time left %.2f (band %.2f-%.2f: %s), median items %d, under another %d %%\n", f[1], ms, f[2], f[3], verdict, mi, mu
        }
    }')
[[ -n "$summary" ]] && echo "$summary"
echo "prove-levels: seed $seed, ${took} s"

fail() {
    echo "prove-levels: FAILED: $1 (logs in $dir; see it again: $game --replay $dir/run.rec)"
    exit 1
}
case $rc in
0) ;;
3) fail "$(sed -nE 's/^autoplay: ((lost|tight|not reached): .*)/\1/p' "$dir/run.log" | paste -sd ';' | sed 's/;/; /g')" ;;
*)
    tail -n 20 "$dir/run.log" "$dir/engine.log"
    fail "the game stopped with status $rc"
    ;;
esac
if grep -q '(band .*: bad)' <<<"$summary"; then fail "a band of levels is off its design"; fi
rm -rf "$dir"
echo "prove-levels: every level holds"
