# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Sourced by the browser scripts: where the Qt for WebAssembly that Kelvara
# is built against lives, and how it gets there.
source "${BASH_SOURCE[0]%/*}/qt_builds.sh"

web_qt_version=$cross_qt_version
web_qt_source=$cross_qt_source
if [ "$(id -u)" -eq 0 ]; then
    web_cache=/var/cache/kelvara
else
    web_cache=${XDG_CACHE_HOME:-$HOME/.cache}/kelvara
fi
export KELVARA_WEB_QT=${KELVARA_WEB_QT:-$web_cache/web-qt/qt-$web_qt_version-wasm}
# A ready build of it that may stand beside the project, and its checksum.
web_qt_ready=../shared/wasm-qt/qt-$web_qt_version-wasm.tar.xz
web_qt_ready_sha256=b9fa54b70621ce9a782f27d99a0ef9776d2d859efa4785fabd36fe1852bdb195

# What the build takes from it.
web_qt_files=(
    lib/cmake/Qt6/qt.toolchain.cmake
    lib/cmake/Qt6Core/Qt6CoreConfigVersionImpl.cmake
    lib/libQt6Core.a lib/libQt6Gui.a lib/libQt6Widgets.a lib/libQt6OpenGL.a lib/libQt6OpenGLWidgets.a
    plugins/platforms/libqwasm.a plugins/platforms/qtloader.js
)

# Prints the first file that a complete build has and KELVARA_WEB_QT
# lacks, or a wrong version; prints nothing when the build is complete.
web_qt_missing() {
    qt_build_missing "$KELVARA_WEB_QT" "$web_qt_version" "${web_qt_files[@]}"
}
