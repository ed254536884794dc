#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# The Windows pass, run under Wine on a virtual X display in a Wine prefix
# made anew each run. Builds Qt for Windows first when KELVARA_WINDOWS_QT
# holds no complete build (scripts/windows_qt.sh, about two hours), then the
# program, its window suites and its packages for Windows with the
# windows-test preset, in build-windows-test/ (scripts/build_windows.sh),
# and runs through CTest here:
#   the window suites built for Windows: the house view at five scales, the
#   context churn, the main window and the view faults;
#   tst_windows_program, of the test preset's Linux build, which unpacks the
#   ZIP and runs the installer, and drives and reads the program's window
#   through the X server, with the host's OpenGL, with a driver of OpenGL
#   1.4 and with Qt's software OpenGL.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/packages.sh
source scripts/lib/windows_env.sh
source scripts/lib/run_ctest.sh

install_missing "${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}"
scripts/windows_qt.sh

echo "== Windows: the checks' Linux side"
cmake --preset test >/dev/null
cmake --build --preset test --target tst_windows_program

echo "== Windows: kelvara.exe, its suites and its packages"
scripts/build_windows.sh windows-test \
    -DKELVARA_WINDOWS_PROGRAM_TEST="$PWD/build-test/tests/system/tst_windows_program"

make_wine_prefix "$PWD/build-windows-test/test-prefix"
# Wine waits up to two seconds for a window manager's answer whenever it
# shows or hides a window that it lets one manage, and Xvfb runs none. The
# suites, which show and hide windows inside their own process dozens of
# times, have theirs unmanaged; the tests of the program as started keep
# Wine's default, as a desktop has.
for suite in tests/suites/tst_*.cpp; do
    suite=${suite##*/}
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\${suite%.cpp}.exe\\X11 Driver" /v Managed /d N /f >/dev/null
done
wineserver -k 2>/dev/null || true
wineserver -w
trap 'wineserver -k 2>/dev/null || true' EXIT
run_pass "Qt $windows_qt_version for Windows, Wine on X11" xvfb-run -a ctest --test-dir build-windows-test
