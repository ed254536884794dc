#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# The release pass: configures the release's tests (tests/release) in
# build-release-tests and runs them through CTest, two at a time, on a
# virtual X display, in a Wine prefix made anew. They release the working
# tree with scripts/release.sh as a user does, which needs Qt for Windows
# in KELVARA_WINDOWS_QT, and start the signed program with the checks that
# the Windows pass built: build-test's tst_windows_program and
# build-windows-test's helper programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/packages.sh
source scripts/lib/windows_env.sh
source scripts/lib/run_ctest.sh

install_missing "${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}"
require_windows_qt
cmake -S tests/release -B build-release-tests -G Ninja \
    -DKELVARA_WINDOWS_PROGRAM_TEST="$PWD/build-test/tests/system/tst_windows_program" \
    -DKELVARA_WINDOWS_TEST_BUILD="$PWD/build-windows-test" >/dev/null
make_wine_prefix "$PWD/build-release-tests/test-prefix"
trap 'wineserver -k 2>/dev/null || true' EXIT
run_pass "The release, its rebuild and its updates" xvfb-run -a ctest --test-dir build-release-tests -j2
