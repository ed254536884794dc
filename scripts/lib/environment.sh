#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: environment.sh NAME [COMMAND [ARGUMENT...]]
# Runs COMMAND from the project folder in the build or test environment
# NAME, which scripts/lib/packages.sh describes, with KELVARA_ENVIRONMENT
# set to NAME; without a command, only makes the environment where it runs
# in a chroot and is not made yet. Every script asks this one where its builds and tests run:
# on this machine when it is of the environment's Debian release and the
# environment is not a clean one, after installing what it lacks of the
# environment's packages; anywhere else in a chroot of the environment.
#
# A chroot environment is made once, by debootstrap or from a copy of the
# environment it builds on, and kept in KELVARA_ENVIRONMENT_CACHE
# (/var/cache/kelvara/environments) in a folder named after it and after
# its Debian release, the mirror it came from and the packages it and
# those below it hold: a changed list or mirror makes a new one beside it.
# Making one holds its lock from start to end, so a second run that needs
# it waits and then uses it. Once made it never changes: each command runs
# on an overlay of it, whose changes are thrown away when the command ends,
# in a mount namespace of its own, so that no mount outlives the command.
# The command sees the project at the same path as here, so that what it
# builds runs here too, a fresh /tmp, and the folders of Qt and LLVM for
# Windows and of Qt for WebAssembly that KELVARA_WINDOWS_QT,
# KELVARA_WINDOWS_LLVM and KELVARA_WEB_QT name.
# SOURCE_DATE_EPOCH, KELVARA_COMMIT, KELVARA_DOWNLOAD_URL, the
# KELVARA_SIGNING_* variables, TZ and LC_ALL, where set, reach it; LANG is
# C.UTF-8 there. Not run as root, this runs itself again with sudo, keeping
# those. The Debian mirror is the one this machine's apt uses, unless
# KELVARA_DEBIAN_MIRROR names another.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/../.."
source scripts/lib/packages.sh

[ $# -ge 1 ] || { echo "usage: $0 NAME [COMMAND [ARGUMENT...]]" >&2; exit 2; }
name=$1
shift
describe_environment "$name" || { echo "There is no build or test environment named '$name'." >&2; exit 2; }

# What of the environment's packages this machine needs, with those of the
# environments it builds on.
host_packages() {
    local environment=$1
    while [ -n "$environment" ]; do
        describe_environment "$environment"
        echo "${packages[@]}"
        environment=$parent
    done
}
if ! $clean && [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = "$release" ]; then
    [ $# -gt 0 ] || exit 0
    read -ra wanted <<<"$(host_packages "$name" | tr '\n' ' ')"
    install_missing "${wanted[@]}"
    export KELVARA_ENVIRONMENT=$name
    exec "$@"
fi

# What reaches the command, and so must outlive sudo's reset of the
# environment.
passed=(SOURCE_DATE_EPOCH KELVARA_COMMIT KELVARA_DOWNLOAD_URL KELVARA_SIGNING_CERT KELVARA_SIGNING_PASSWORD_FILE
        KELVARA_SIGNING_TIMESTAMP_URL KELVARA_WINDOWS_QT KELVARA_WINDOWS_LLVM KELVARA_WEB_QT TZ LC_ALL CI)
if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env="$(IFS=,; echo "${passed[*]},KELVARA_DEBIAN_MIRROR,KELVARA_ENVIRONMENT_CACHE")" \
        "$PWD/scripts/lib/environment.sh" "$name" "$@"
fi

# The chroot's mounts need a mount namespace of their own. unshare cannot
# make one where / is not a mount point, as inside a plain chroot.
if ! error=$(unshare --mount --propagation private true 2>&1); then
    echo "Cannot run commands in the $name environment: unshare could not give them" \
         "a mount namespace of their own ($error)." >&2
    if ! mountpoint -q /; then
        echo "/ is not a mount point here, as inside a plain chroot: run the command" \
             "where / is one, such as on the machine itself." >&2
    fi
    exit 1
fi

# The Debian archive in this machine's apt sources, as apt itself reads
# them (one-line and deb822 files alike); the security archive has a label
# of its own.
machine_mirror() {
    apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Label: Debian' 'Created-By: Packages' \
        | head -n 1 | sed 's:/*$::'
}
cache=${KELVARA_ENVIRONMENT_CACHE:-/var/cache/kelvara/environments}
mirror=${KELVARA_DEBIAN_MIRROR:-$(machine_mirror)}
if [ -z "$mirror" ]; then
    apt-get update -qq
    mirror=$(machine_mirror)
fi
if [ -z "$mirror" ]; then
    echo "This machine's apt sources name no Debian mirror: set KELVARA_DEBIAN_MIRROR to one." >&2
    exit 1
fi

# Runs a command in the chroot $2 with /proc, /dev and a fresh /tmp, in a
# private mount namespace. With $1 = use, the chroot is an overlay of the
# environment in $2 whose changes go to the folder $3, and the command runs
# in the project folder with the variables that reach it; with $1 = make, it
# runs in $2 itself, as the environment is being made.
run_in() {
    local mode=$1 chroot=$2 changes=$3 folders=() environment=(HOME=/root LANG=C.UTF-8) build variable
    shift 3
    if [ "$mode" = use ]; then
        folders=("$PWD")
        for build in "${KELVARA_WINDOWS_QT:-}" "${KELVARA_WINDOWS_LLVM:-}" "${KELVARA_WEB_QT:-}"; do
            [ -n "$build" ] || continue
            mkdir -p "$(dirname "$build")"
            folders+=("$(dirname "$build")")
        done
        for variable in "${passed[@]}"; do
            [ -z "${!variable:-}" ] || environment+=("$variable=${!variable}")
        done
        environment+=("KELVARA_ENVIRONMENT=$name" "KELVARA_ENVIRONMENT_ROOT=$chroot")
    fi
    unshare --mount --propagation private -- bash -euc '
        chroot=$1 changes=$2 folders=$3 variables=$4
        shift 4
        if [ -n "$changes" ]; then
            mkdir "$changes/upper" "$changes/work" "$changes/root"
            mount -t overlay overlay -o "lowerdir=$chroot,upperdir=$changes/upper,workdir=$changes/work" \
                "$changes/root"
            chroot=$changes/root
        fi
        mount -t proc proc "$chroot/proc"
        mount --rbind /dev "$chroot/dev"
        mount -t tmpfs tmpfs "$chroot/tmp"
        for folder in "${@:1:folders}"; do
            mkdir -p "$chroot$folder"
            mount --bind "$folder" "$chroot$folder"
        done
        directory=/
        [ "$folders" -eq 0 ] || directory=$1
        shift "$folders"
        exec chroot "$chroot" /usr/bin/env -i "${@:1:variables}" \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            bash -c "cd \"\$0\" && exec \"\$@\"" "$directory" "${@:variables+1}"
    ' bash "$chroot" "$changes" "${#folders[@]}" "${#environment[@]}" "${folders[@]}" "${environment[@]}" "$@"
}

# The first 16 hex digits of a checksum over what makes environment $1:
# its release, the mirror, its packages and the identity of its parent.
identity() (
    describe_environment "$1"
    { [ -z "$parent" ] || identity "$parent"; printf '%s\n' "$release" "$mirror" "${packages[@]}"; } \
        | sha256sum | cut -c1-16
)

# Prints the folder of environment $1, making it first, and the
# environments it builds on, where they are not made yet.
made() (
    describe_environment "$1"
    local below= root new log lock
    [ -z "$parent" ] || below=$(made "$parent")
    root=$cache/$1-$(identity "$1")
    new=$root.new
    log=$root.log
    mkdir -p "$cache"
    exec {lock}>"$root.lock"
    flock "$lock"
    if [ ! -d "$root" ]; then
        fail() {
            echo "Could not make the $1 environment from $mirror: $2. The end of its log, $log:" >&2
            tail -n 15 "$log" | sed 's/^/    /' >&2
            rm -rf --one-file-system "$new"
            exit 1
        }
        echo "Making the $1 environment (Debian $release) in $root (once; a few minutes)" >&2
        # Nothing is ever mounted in the host's namespace, and
        # --one-file-system keeps rm from following a mount all the same.
        rm -rf --one-file-system "$new"
        : >"$log"
        if [ -n "$below" ]; then
            cp -a "$below" "$new"
        else
            command -v debootstrap >/dev/null || install_missing debootstrap >&2
            debootstrap --variant=minbase "$release" "$new" "$mirror" >"$log" 2>&1 \
                || fail "$1" "debootstrap failed"
            # The mirror may be a snapshot whose release files are past
            # their Valid-Until date, as sid's is.
            echo 'Acquire::Check-Valid-Until "false";' >"$new/etc/apt/apt.conf.d/99kelvara-snapshot"
            cp /etc/resolv.conf "$new/etc/resolv.conf"
        fi
        if [ ${#packages[@]} -gt 0 ]; then
            { run_in make "$new" "" apt-get update \
                && run_in make "$new" "" env DEBIAN_FRONTEND=noninteractive apt-get satisfy -y \
                    --no-install-recommends "${packages[@]}" \
                && run_in make "$new" "" apt-get clean; } >>"$log" 2>&1 \
                || fail "$1" "installing its packages failed"
        fi
        mv "$new" "$root"
    fi
    echo "$root"
)

root=$(made "$name")
[ $# -gt 0 ] || exit 0
changes=$(mktemp -d "$cache/use.XXXXXX")
trap 'rm -rf --one-file-system "$changes"' EXIT
trap 'exit 143' TERM
run_in use "$root" "$changes" "$@"
