#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: build_web.sh [CMAKE_OPTION...]
# Builds Kelvara for the browser (WebAssembly) with Debian 13's emscripten
# against the Qt for WebAssembly in KELVARA_WEB_QT, which scripts/web_qt.sh
# makes ready first, with the CMake preset web into build-web. Installs there
# into install/ what a web server serves (the page, the program and the
# licences) and makes kelvara-VERSION-web.zip of it. It runs in the
# web-build environment (scripts/lib/environment.sh), whose Qt gives the
# host tools of the same version as Qt for WebAssembly.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/web_env.sh

[ -z "$(web_qt_missing)" ] || scripts/web_qt.sh
[ "${KELVARA_ENVIRONMENT:-}" = web-build ] \
    || exec scripts/lib/environment.sh web-build "$PWD/scripts/build_web.sh" "$@"
build=$PWD/build-web
cmake --preset web -DKELVARA_WEB_QT_SOURCE="qt6-base $web_qt_source" "$@"
cmake --build --preset web
rm -rf "$build/install"
cmake --install "$build" --prefix "$build/install"
rm -f "$build"/kelvara-*-web.zip
if ! (cd "$build" && cpack); then
    rm -f "$build"/kelvara-*-web.zip
    echo "Making the ZIP failed (see above); no package is left in $build" >&2
    exit 1
fi
