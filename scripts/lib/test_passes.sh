#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: test_passes.sh [--sanitize] [--egl] [--name NAME]
# Builds and runs the suite through CTest with the Qt installed here: built
# with the test preset, on X11 over GLX, with every check,
# and its windowing suites again on Wayland; with --sanitize first built with
# the sanitize preset and run on X11, and with --egl the windowing suites
# also on X11 over EGL. The build folders are those the presets name, ending
# in -NAME when a name is given. Each pass adds its line to the tally
# (scripts/lib/run_ctest.sh); a failing pass does not stop the ones after it.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/weston.sh
source scripts/lib/run_ctest.sh

sanitize=false
egl=false
while [ $# -gt 0 ]; do
    case $1 in
        --sanitize) sanitize=true; shift ;;
        --egl) egl=true; shift ;;
        --name) export KELVARA_BUILD_SUFFIX=-${2:?--name takes a name}; shift 2 ;;
        *) echo "unknown argument '$1'" >&2; exit 2 ;;
    esac
done

qt_version=$(qtpaths6 --qt-query QT_VERSION 2>/dev/null || qmake6 -query QT_VERSION)

# Usage: build PRESET PASS...
# Configures and builds with a preset; on failure, records the passes that
# needed the build as unrun and returns non-zero.
build() {
    local preset=$1 pass
    shift
    if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; then
        return 0
    fi
    for pass in "$@"; do
        record_unrun_pass "$pass" "the build with the $preset preset failed"
    done
    return 1
}

if $sanitize; then
    pass="Qt $qt_version, X11, sanitized"
    if build sanitize "$pass"; then
        run_pass "$pass" xvfb-run -a ctest --test-dir "build-sanitize${KELVARA_BUILD_SUFFIX:-}"
    fi
fi

glx="Qt $qt_version, X11 over GLX"
egl_pass="Qt $qt_version, X11 over EGL"
wayland="Qt $qt_version, Wayland"
plain_passes=("$glx" "$wayland")
! $egl || plain_passes+=("$egl_pass")
build test "${plain_passes[@]}" || exit 0
folder=build-test${KELVARA_BUILD_SUFFIX:-}
run_pass "$glx" xvfb-run -a ctest --test-dir "$folder"
if $egl; then
    run_pass "$egl_pass" env QT_XCB_GL_INTEGRATION=xcb_egl xvfb-run -a ctest --test-dir "$folder" -L gui
fi
if start_weston; then
    # The headless compositor offers no seat, and Qt 6.4's Wayland text input
    # then crashes on Return in a line edit; a desktop session always has one.
    run_pass "$wayland" env -u DISPLAY QT_QPA_PLATFORM=wayland QT_IM_MODULE=none \
        ctest --test-dir "$folder" -L gui
else
    record_unrun_pass "$wayland" "weston did not start"
fi
