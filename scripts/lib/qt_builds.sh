# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Sourced by scripts/lib/windows_env.sh and scripts/lib/web_env.sh, which
# say where their Qt builds live.

# Qt for Windows and Qt for WebAssembly are both built from Debian 13's
# qt6-base source, and with the host tools of Debian 13's Qt, which must be
# of the same version.
cross_qt_version=6.8.2
cross_qt_source=6.8.2+dfsg-9+deb13u2

# Usage: qt_build_missing FOLDER VERSION FILE...
# Prints the first FILE that the Qt build in FOLDER lacks, or that it is
# not Qt VERSION; prints nothing when it is complete.
qt_build_missing() {
    local folder=$1 version=$2 file
    shift 2
    for file; do
        if [ ! -f "$folder/$file" ]; then
            echo "$file"
            return
        fi
    done
    grep -q "PACKAGE_VERSION \"$version\"" "$folder/lib/cmake/Qt6Core/Qt6CoreConfigVersionImpl.cmake" \
        || echo "Qt $version (lib/cmake/Qt6Core names another version)"
}
