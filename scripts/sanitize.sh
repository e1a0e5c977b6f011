#!/usr/bin/env bash
# Builds the sanitizer variant (-DLM_SANITIZE=ON: AddressSanitizer + UndefinedBehaviorSanitizer)
# into build-sanitize/ and runs there the tests that start no browser engine: the core unit
# tests, the reply readers with both account windows against a hostile server, the site
# server's tests and the fuzz test. The WebEngine GUI and end-to-end tests run in the plain
# build only (scripts/test.sh). Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-sanitize
tests=(tst_userinfo tst_records tst_service tst_systemhelpers tst_platform tst_modules tst_accountreply tst_hostilesignin
       tst_sitequery tst_site tst_sitescreen tst_fuzz)
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLM_SANITIZE=ON \
        ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER}
fi
cmake --build "$dir" -j "$(nproc)" --target lmsite "${tests[@]}"
# Leaks count too; any report ends the test with an error.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$dir"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" ctest --output-on-failure -j 2 -R "$pattern" "$@"
fi
exec ctest --output-on-failure -j 2 -R "$pattern" "$@"
