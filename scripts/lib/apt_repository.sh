#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: apt_repository.sh REPOSITORY URL SUITE=PACKAGE...
# Adds each Debian PACKAGE to the apt repository in the folder REPOSITORY,
# made there if it is not yet, and writes its index anew: the package into
# the pool, where the earlier versions stay, and for each SUITE its
# Packages, a Release dated at SOURCE_DATE_EPOCH, and InRelease and
# Release.gpg signed with the one secret key in the keyring that GNUPGHOME
# holds. Beside them: the public key as kelvara-archive-keyring.pgp, and
# kelvara.sources, which names the repository at URL for apt. A package
# belongs to the suite whose Debian version it names (1.0.0+deb12: every
# +deb12 package in the pool is in the suite given with a +deb12 package).
# The release runs it, and checks the key first.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/packages.sh

[ $# -ge 3 ] || { echo "usage: $0 REPOSITORY URL SUITE=PACKAGE..." >&2; exit 2; }
repository=$1 url=$2
shift 2
install_missing apt-utils gpg
gpg=(gpg --batch --quiet --pinentry-mode loopback --passphrase '')
pool=pool/main/k/kelvara
mkdir -p "$repository/$pool"

# A file of the pool is never replaced: apt and its users hold its
# checksum. Nothing changes unless every package can go in.
for pair in "$@"; do
    package=${pair#*=}
    name=${package##*/}
    if [ -e "$repository/$pool/$name" ] && ! cmp -s "$package" "$repository/$pool/$name"; then
        echo "$repository/$pool/$name exists and differs from the $name just built;" \
             "a version is released once. Raise the version." >&2
        exit 1
    fi
done
suites=()
for pair in "$@"; do
    suite=${pair%%=*} package=${pair#*=}
    name=${package##*/}
    cp "$package" "$repository/$pool/$name"
    debian=${name##*+deb} debian=${debian%%_*}
    suites+=("$suite=$debian")
done

cd "$repository"
date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%a, %d %b %Y %H:%M:%S UTC')
for pair in "${suites[@]}"; do
    suite=${pair%%=*} debian=${pair#*=}
    index=dists/$suite/main/binary-amd64
    mkdir -p "$index"
    # One stanza a package of this suite, in name order, so that the same
    # pool gives the same index.
    apt-ftparchive packages "$pool" \
        | awk -v RS= -v suite="\nVersion: [^\n]*[+]deb$debian(\n|$)" '$0 ~ suite { gsub("\n", "\001"); print }' \
        | LC_ALL=C sort | awk '{ gsub("\001", "\n"); print $0 "\n" }' >"$index/Packages"
    gzip -9nc "$index/Packages" >"$index/Packages.gz"
    # apt-ftparchive would list the last release's Release among the
    # suite's index files.
    rm -f "dists/$suite/Release" "dists/$suite/InRelease" "dists/$suite/Release.gpg"
    apt-ftparchive \
        -o APT::FTPArchive::Release::Origin=Kelvara -o APT::FTPArchive::Release::Label=Kelvara \
        -o APT::FTPArchive::Release::Suite="$suite" -o APT::FTPArchive::Release::Codename="$suite" \
        -o APT::FTPArchive::Release::Architectures=amd64 -o APT::FTPArchive::Release::Components=main \
        -o APT::FTPArchive::Release::Description="Kelvara for Debian $debian" \
        -o APT::FTPArchive::Release::Date="$date" \
        release "dists/$suite" >"dists/$suite/Release.new"
    mv "dists/$suite/Release.new" "dists/$suite/Release"
    "${gpg[@]}" --digest-algo SHA512 --clearsign -o "dists/$suite/InRelease" "dists/$suite/Release"
    "${gpg[@]}" --digest-algo SHA512 --armor --detach-sign -o "dists/$suite/Release.gpg" "dists/$suite/Release"
done

"${gpg[@]}" --export >kelvara-archive-keyring.pgp
cat >kelvara.sources <<SOURCES
Types: deb
URIs: ${url%/}/
Suites: ${suites[0]%%=*}
Components: main
Architectures: amd64
Signed-By: /etc/apt/keyrings/kelvara-archive-keyring.pgp
SOURCES
