#!/usr/bin/env bash
# Builds and runs every test tier: the page's type check and unit tests, the unit tests, the unit
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target until its corpus
# stops growing, the application window under Xvfb, and the user flows in that window.
# FUZZ_SECONDS (default 60) bounds each fuzz run; JOBS the build parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-60}

# Each tier's duration, and the processor time its processes took (which a machine shared with
# other work stretches less), is printed at its end and all of them at the end of the run, so
# that every log shows where the time went.
started=$SECONDS
tier=
tier_started=$SECONDS
tier_cpu=0
durations=()
times_file=$(mktemp)
seconds_text() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
# The processor seconds of every finished child of this shell so far (its own are negligible), in
# cpu_now: `times` must run in this shell, since a subshell counts only children of its own.
child_cpu() {
  times >"$times_file"
  cpu_now=$(awk 'function sec(t) { split(t, p, "m"); return p[1] * 60 + p[2] }
    NR == 2 { printf "%d\n", sec($1) + sec($2) }' "$times_file")
}
tier_end() {
  [ -n "$tier" ] || return 0
  child_cpu
  local took=$((SECONDS - tier_started)) cpu=$((cpu_now - tier_cpu))
  durations+=("$(seconds_text "$took") (processor $(seconds_text "$cpu"))  $tier")
  printf '==== %s took %s, processor time %s\n' "$tier" "$(seconds_text "$took")" "$(seconds_text "$cpu")"
  tier=
}
step() {
  tier_end
  tier=$*
  tier_started=$SECONDS
  child_cpu
  tier_cpu=$cpu_now
  printf '\n==== %s\n' "$tier"
}
summary() {
  local status=$?
  [ "$status" -eq 0 ] || printf '==== %s failed\n' "${tier:-setup}"
  tier_end
  printf '\n==== durations\n'
  printf '  %s\n' "${durations[@]}"
  child_cpu
  printf '  %s (processor %s)  total\n' "$(seconds_text $((SECONDS - started)))" "$(seconds_text "$cpu_now")"
  rm -f "$times_file"
  return "$status"
}
trap summary EXIT

step "page: type check and unit tests"
bash frontend/install.sh
(cd frontend && npx --no-install tsc --noEmit && npx --no-install vitest run)

step "unit tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

step "unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKM_SANITIZE=address,undefined -DKM_BENCH=OFF \
  -DKM_ANALYTICS_TEST_BUILD=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

step "threaded tests with ThreadSanitizer"
# The application's tests, the prefault and FIT tests, whose large buffers are mapped in on a
# thread of their own, the GPX tests, whose long documents are read on several, and the shell's,
# whose long replies are written to the page on one.
# Line tables are all a race report needs to name its places, and they compile a third faster than
# full debug information.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKM_SANITIZE=thread -DKM_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build-tsan -j "$jobs" --target test_app test_prefault test_fit test_gpx test_shell
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^test_(app|prefault|fit|gpx|shell)$'

step "fuzzing, at most ${fuzz_seconds}s per target"
# As for the race reports, line tables name a crash's places.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKM_FUZZ=ON -DKM_TESTS=OFF -DKM_BENCH=OFF -DKM_SHELL=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build-fuzz -j "$jobs" --target km_fuzz_targets
bash fuzz/run.sh build-fuzz "$fuzz_seconds"

step "the application under Xvfb, driven through WebKitWebDriver"
# Starts its own Xvfb, WebKitWebDriver and loopback servers and ends each by its process id.
python3 tests/shell/xvfb/run_xvfb_tests.py build

step "user flows in the application window"
# Two windows side by side where two processors are free, each with an Xvfb and WebKitWebDriver
# of its own, and a fresh application instance for each flow.
python3 tests/e2e/run_e2e.py build

step "benchmarks, once each on small inputs (figures printed, not judged)"
# A benchmark that no longer runs fails here rather than in the next make bench.
bash bench/run.sh build --smoke
