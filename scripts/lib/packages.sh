# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Sourced by the other scripts: the packages that each build and test
# environment holds, and install_missing, which installs the Debian packages
# a script names that are not installed yet, with sudo when not run as root.
source "${BASH_SOURCE[0]%/*}/debian_releases.sh"

# A virtual package, such as libqt6opengl6-dev since Debian 13, counts as
# installed when an installed package provides it.
is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' && return 0
    dpkg-query -W -f='${Status}|${Provides}\n' 2>/dev/null \
        | grep '^install ok installed|' | grep -qE "[|,] ?$1( \(|,|$)"
}

install_missing() {
    local missing=() package
    for package in "$@"; do
        is_installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    # An environment made from its list never changes: what it lacks
    # belongs in that list.
    if [ -n "${KELVARA_ENVIRONMENT_ROOT:-}" ]; then
        echo "The $KELVARA_ENVIRONMENT environment lacks ${missing[*]}: add them to its list in $BASH_SOURCE." >&2
        return 1
    fi

    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Sets apt to an apt-get command that reads the machine's Debian mirrors for
# packages and sources from a private configuration in the folder $1, so that
# the machine's own apt setup stays as it is.
private_apt_with_sources() {
    local work=$1 sources
    mkdir -p "$work/apt/lists/partial" "$work/apt/sources.list.d"
    for sources in /etc/apt/sources.list.d/*.sources; do
        [ -f "$sources" ] || continue
        sed -E 's/^Types:.*/Types: deb deb-src/' "$sources" >"$work/apt/sources.list.d/${sources##*/}"
    done
    : >"$work/apt/sources.list"
    for sources in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$sources" ] || continue
        sed -nE 's/^deb(-src)?( .*)/deb\2\ndeb-src\2/p' "$sources" >>"$work/apt/sources.list"
    done
    apt=(apt-get -q -o Dir::Etc::SourceList="$work/apt/sources.list"
         -o Dir::Etc::SourceParts="$work/apt/sources.list.d"
         -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
    "${apt[@]}" update >/dev/null
}

# What building and drawing the program needs: the Qt OpenGL widgets, the
# xcb platform plugin, Mesa's software renderer and a font with Cyrillic.
build_packages=(cmake g++ ninja-build qt6-base-dev libqt6opengl6-dev
                qt6-qpa-plugins libgl1-mesa-dri fonts-dejavu-core)

# What the test passes need besides: Qt's private headers, which some suites
# reach into, the virtual X display and a Wayland compositor, the tools the
# checks call (among them the licence, package and manual page checkers, and
# gpg, which the release reads its apt key with), and the benchmark's
# headers.
test_packages=(qt6-base-private-dev xvfb xauth x11-utils weston qt6-wayland apitrace glslang-tools
               g++-mingw-w64-x86-64-win32 wine wine64 desktop-file-utils appstream dpkg-dev file
               git gpg reuse lintian man-db valgrind libxcb-shm0-dev libegl-dev libwayland-dev)

# What building the Windows program and its packages needs besides the build
# packages, which give the host's moc, rcc and uic: MinGW-w64 with POSIX
# threads, Wine to run windeployqt, NSIS for the installer, and
# osslsigncode to sign them where a certificate is given.
windows_build_packages=(g++-mingw-w64-x86-64-posix wine wine64 nsis osslsigncode)

# What testing it needs besides: the tools that drive and inspect the
# program's window, URW's fonts (with only DejaVu and Liberation, Wine gives
# the form's serif request DejaVu Sans), diffoscope, which names what
# differs between two releases, the JSON schema validator for the
# packages' SPDX documents and the winget manifests (with the YAML reader),
# openssl for a throwaway signing certificate, devscripts for
# hardening-check, which reads a program's protections, and ImageMagick to
# look at the window of a program installed from the apt repository.
windows_packages=("${windows_build_packages[@]}" xvfb xauth xdotool x11-utils unzip fonts-urw-base35
                  diffoscope-minimal python3-jsonschema python3-yaml openssl devscripts imagemagick)

# What building Qt and Mesa for Windows needs besides the Windows build's
# packages (scripts/windows_qt.sh), and LLVM for Windows with them
# (scripts/lib/windows_llvm.sh): Debian's sources and tools of the same
# versions.
windows_qt_build_packages=(perl dpkg-dev xz-utils qt6-base-dev-tools qt6-base-private-dev meson python3-mako
                           python3-yaml bison flex pkgconf llvm-19 python3)

# What building Kelvara for the browser needs besides the build packages,
# whose Qt gives the host tools of the same version as Qt for WebAssembly:
# Debian's emscripten, and what building that Qt from Debian's source
# needs (scripts/web_qt.sh).
web_build_packages=(emscripten dpkg-dev xz-utils qt6-base-dev-tools python3)

# What testing it needs besides: Chromium, which Selenium drives headless
# through chromium-driver, Pillow to read its screenshots, and Brotli, which
# the benchmark compresses the download with.
web_test_packages=(chromium chromium-driver python3-selenium python3-pil python3-brotli)

# The build and test environments, each made once from its list by
# scripts/lib/environment.sh. Sets release (the Debian codename it is made
# from), parent (the environment it is made on top of, if any), clean (true
# for those whose point is to hold nothing else, which therefore always run
# in a chroot of their own) and packages (what it adds to its parent) for the
# environment $1; returns 1 for a name that is none.
describe_environment() {
    parent= clean=false packages=()
    case $1 in
        # What debootstrap gives, as on a newly installed system.
        minbase-*)
            release=${1#minbase-} clean=true ;;
        # Qt and the compiler, which the others share.
        build-*)
            release=${1#build-} parent=minbase-$release packages=("${build_packages[@]}") ;;
        # The Linux test passes of one Debian release.
        tests-*)
            release=${1#tests-} parent=build-$release packages=("${test_packages[@]}") ;;
        # As Debian builds its packages: build-essential and what
        # debian/control's Build-Depends names, on the oldest release.
        debian-build)
            release=${debian_releases[0]} parent=minbase-$release clean=true
            mapfile -t packages < <(awk '/^Build-Depends:/ { on = 1; sub(/^[^:]*:/, ""); print; next }
                                         on && /^[ \t]/ { print; next } { on = 0 }' debian/control \
                                    | tr '\n' ' ' | tr ',' '\n' | sed 's/^ *//; s/ *$//; /^$/d')
            packages=(build-essential "${packages[@]}") ;;
        # The Windows packages, built against Qt for Windows with the host
        # tools of Debian 13's Qt, of the same version.
        windows-build)
            release=trixie parent=build-trixie packages=("${windows_build_packages[@]}") ;;
        windows-qt-build)
            release=trixie parent=windows-build packages=("${windows_qt_build_packages[@]}") ;;
        # The browser build, against Qt for WebAssembly with the host tools
        # of Debian 13's Qt, and its tests in Debian 13's Chromium.
        web-build)
            release=trixie parent=build-trixie packages=("${web_build_packages[@]}") ;;
        web-tests)
            release=trixie parent=web-build packages=("${web_test_packages[@]}") ;;
        *) return 1 ;;
    esac
    [[ " ${debian_releases[*]} " == *" $release "* ]]
}
