#!/usr/bin/env bash
# Runs one fuzz target for a while: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is a name from tests/fuzz/CMakeLists.txt (tables, paths, bundle, model, prefs, host, wav,
# ...). The target is built with the fuzz preset first (skip that with TRAYFALL_FUZZ_NO_BUILD=1).
# It starts from every input of tests/fuzz/corpus/TARGET/ — the seeds and the inputs of past
# findings, which must all pass — and puts what it finds new in build/fuzz/work/TARGET/ (merge
# the interesting ones into the corpus by hand). An input that breaks the target is written to
# build/fuzz/artifacts/TARGET/ and the script fails. The last lines give the number of inputs run.
# The targets come from the fuzz preset's build; TRAYFALL_FUZZ_PRESET=asan takes them from the asan
# build instead, which has them too (CI builds that one alone).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
    echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2

corpus=tests/fuzz/corpus/$target
if [ ! -d "$corpus" ]; then
    echo "fuzz.sh: no corpus folder $corpus (is \"$target\" a target of tests/fuzz/CMakeLists.txt?)" >&2
    exit 2
fi
preset=${TRAYFALL_FUZZ_PRESET:-fuzz}
build=build/$preset
if [ "${TRAYFALL_FUZZ_NO_BUILD:-0}" != 1 ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target "fuzz_$target" -j "${TRAYFALL_FUZZ_JOBS:-4}"
fi

work=$build/work/$target
artifacts=$build/artifacts/$target
mkdir -p "$work" "$artifacts"
options=()
if [ -f "tests/fuzz/$target.options" ]; then
    read -r -a options < "tests/fuzz/$target.options"
fi

# Leaks are findings too; a stuck input (25 s) and a runaway allocation are as well.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "${options[@]}" "$@" "$work" "$corpus"
