#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: build_windows.sh [PRESET [CMAKE_OPTION...]]
# Cross-builds kelvara.exe for 64-bit Windows with MinGW-w64 against the Qt
# for Windows in KELVARA_WINDOWS_QT (scripts/windows_qt.sh builds one), with
# the CMake preset PRESET (windows by default; windows-test and
# windows-bench add the tests and the benchmark) into the folder it names,
# build-PRESET. Installs it into that folder's install/ through Qt's
# deployment script, whose windeployqt.exe runs under Wine, and makes the ZIP
# and the 64-bit NSIS installer there, with stripped binaries, Mesa's
# software OpenGL and the licences of what they ship. It runs in the
# windows-build environment (scripts/lib/environment.sh), whose Qt gives the
# host tools of the same version as Qt for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/windows_env.sh

preset=${1:-windows}
[ $# -eq 0 ] || shift
require_windows_qt
[ "${KELVARA_ENVIRONMENT:-}" = windows-build ] \
    || exec scripts/lib/environment.sh windows-build "$PWD/scripts/build_windows.sh" "$preset" "$@"
if ! cmake --list-presets=configure | grep -qF "\"$preset\""; then
    echo "CMakePresets.json names no preset '$preset': give windows, windows-test or windows-bench." >&2
    exit 2
fi
qt=$KELVARA_WINDOWS_QT
build=$PWD/build-$preset
mkdir -p "$build"
make_wine_prefix "$build/wine-prefix"

# Qt's deployment script runs the windeployqt it is given. This one runs
# Qt's Windows windeployqt.exe under Wine, tells it where Qt is through
# Qt's own qtpaths.exe in place of the one the script names, and keeps it
# from copying Wine's Direct3D compiler.
cat >"$build/windeployqt" <<WRAPPER
#!/bin/sh
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all
skip=false
for argument do
    shift
    if \$skip; then skip=false; continue; fi
    if [ "\$argument" = --qtpaths ]; then skip=true; continue; fi
    set -- "\$@" "\$argument"
done
exec wine '$qt/bin/windeployqt.exe' --qtpaths '$(winepath -w "$qt/bin/qtpaths.exe")' \\
    --no-system-d3d-compiler "\$@"
WRAPPER
chmod +x "$build/windeployqt"

cmake --preset "$preset" -DWINDEPLOYQT_EXECUTABLE="$build/windeployqt" \
    -DKELVARA_WINDOWS_QT_SOURCES="$windows_qt_sources" \
    "$@"
cmake --build --preset "$preset"
rm -rf "$build/install"
cmake --install "$build" --prefix "$build/install" --strip
# Both packages or neither: a failed installer takes the ZIP with it.
remove_packages() { rm -f "$build"/kelvara-*-win64.zip "$build"/kelvara-*-win64.exe; }
remove_packages
if ! (cd "$build" && cpack); then
    remove_packages
    echo "Making the ZIP and the installer failed (see above); no package is left in $build" >&2
    exit 1
fi
