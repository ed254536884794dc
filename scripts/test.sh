#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: test.sh [--all]
# Runs the whole suite through CTest with Debian 12's Qt 6.4, in the
# tests-bookworm environment (scripts/lib/test_passes.sh says what each pass
# runs): sanitized on X11, plain on X11 over GLX and over EGL, and on
# Wayland. With --all, as CI runs it, also:
#   Qt 6.8 in the tests-trixie environment: sanitized on X11, plain on X11
#   and Wayland;
#   Qt 6.11 in the tests-sid environment: plain on X11 and Wayland;
#   Qt 6.8 for WebAssembly: the browser build's page in headless Chromium
#   (scripts/lib/test_web.sh);
#   Qt 6.8 for Windows under Wine: the program, its window suites and its
#   packages built for Windows (scripts/lib/test_windows.sh);
#   the release: released, rebuilt and updated as users do
#   (scripts/lib/test_release.sh).
# scripts/lib/environment.sh says where each environment runs, and makes and
# keeps those that run in a chroot, with --all those of the later passes
# while the first runs; scripts/windows_qt.sh and scripts/web_qt.sh make and
# keep Qt for Windows and for WebAssembly. Every pass runs, whatever the others did. Ends with a line
# per pass (tests run, failed, time) and the count over all passes, and fails
# when a test failed or a pass could not run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/run_ctest.sh

all=false
case ${1:-} in
    "") ;;
    --all) all=true ;;
    *) echo "usage: $0 [--all]" >&2; exit 2 ;;
esac

rm -f build-tally/passes.txt
mkdir -p build-tally
if $all; then
    # The later passes' chroot environments are made, where they are not
    # yet, while the first pass runs; a pass that needs one still being
    # made waits for it, and makes it itself where this failed. With no
    # terminal, a sudo that would ask for a password fails here instead.
    # debootstrap comes first, as apt takes one caller at a time.
    source scripts/lib/packages.sh
    install_missing debootstrap
    setsid bash -c 'for environment; do scripts/lib/environment.sh "$environment"; done' bash \
        tests-trixie tests-sid web-tests windows-build debian-build minbase-bookworm minbase-trixie minbase-sid \
        </dev/null >build-tally/environments.log 2>&1 &
fi
# Each group of passes runs whatever the ones before it did; a script that
# stops early, as on a failed chroot or build, leaves a line saying so.
run_passes() {
    local name=$1
    shift
    "$@" || record_unrun_pass "$name" "stopped with exit code $?"
}
run_passes "Qt 6.4 (Debian 12)" scripts/lib/environment.sh tests-bookworm scripts/lib/test_passes.sh --sanitize --egl
if $all; then
    run_passes "Qt 6.8 (Debian 13)" scripts/lib/environment.sh tests-trixie scripts/lib/test_passes.sh --name trixie --sanitize
    run_passes "Qt 6.11 (Debian unstable)" scripts/lib/environment.sh tests-sid scripts/lib/test_passes.sh --name sid
    run_passes "Qt for WebAssembly (Chromium)" scripts/lib/test_web.sh
    run_passes "Qt for Windows (Wine)" scripts/lib/test_windows.sh
    run_passes "The release" scripts/lib/test_release.sh
fi

wait
# One line per pass, then the total; any failure or unrun pass fails the
# command.
awk -F '\t' '
    { printf "%-44s %4d run, %3d failed, %5d s%s\n", $1 ":", $2, $3, $4, ($5 == "" ? "" : "  (" $5 ")")
      run += $2; failed += $3; unrun += ($5 != "") }
    END { printf "Tests: %d passed, %d failed\n", run - failed, failed; exit (failed > 0 || unrun > 0) }
' build-tally/passes.txt
