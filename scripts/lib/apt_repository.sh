#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: apt_repository.sh REPOSITORY URL FILE...
# Adds the Debian packages among FILEs (binary packages, and source
# packages as their .dsc with the files it names) to the apt repository in
# the folder REPOSITORY, made there if it is not yet, and writes its index
# anew: the files into the pool, where the earlier versions stay, and for
# its one suite, stable, which every Debian release shares, the Packages
# and Sources indexes, a Release dated at SOURCE_DATE_EPOCH, and InRelease
# and Release.gpg signed with the one secret key in the keyring that
# GNUPGHOME holds. Beside them: the public key as
# kelvara-archive-keyring.pgp, and kelvara.sources, which names the
# repository at URL for apt, binary and source packages alike. The new
# repository is made beside the old one and takes its place only once all
# of it is signed: where anything fails, REPOSITORY stays as it was. The
# release runs it, and checks the key first.
set -euo pipefail

# Paths are the caller's, so they are resolved before the script moves to
# the project.
[ $# -ge 3 ] || { echo "usage: $0 REPOSITORY URL FILE..." >&2; exit 2; }
repository=$(realpath -m -- "$1") url=$2
shift 2
files=()
for file in "$@"; do
    if [ ! -f "$file" ] || [ ! -r "$file" ]; then
        echo "$file is not a file that can be read: the repository was not changed." >&2
        exit 1
    fi
    files+=("$(realpath -- "$file")")
done
set -- "${files[@]}"
cd "$(dirname "$0")/../.."
source scripts/lib/packages.sh
install_missing apt-utils gpg
gpg=(gpg --batch --quiet --pinentry-mode loopback --passphrase '')
pool=pool/main/k/kelvara
suite=stable

# A file of the pool is never replaced: apt and its users hold its
# checksum.
for file in "$@"; do
    name=${file##*/}
    if [ -e "$repository/$pool/$name" ] && ! cmp -s "$file" "$repository/$pool/$name"; then
        echo "$repository/$pool/$name exists and differs from the $name just built;" \
             "a version is released once. Raise the version." >&2
        exit 1
    fi
done

mkdir -p "$(dirname "$repository")"
staging=$(mktemp -d "$(dirname "$repository")/.${repository##*/}.XXXXXX")
trap 'rm -rf "$staging" "$staging.old"' EXIT
[ ! -d "$repository" ] || cp -a "$repository/." "$staging/"
mkdir -p "$staging/$pool"
cp "$@" "$staging/$pool/"

cd "$staging"
# One stanza a package, in name and version order, so that the same pool
# gives the same index.
sorted() {
    awk -v RS= '{ gsub("\n", "\001"); print }' | LC_ALL=C sort | awk '{ gsub("\001", "\n"); print $0 "\n" }'
}
mkdir -p "dists/$suite/main/binary-amd64" "dists/$suite/main/source"
apt-ftparchive packages "$pool" | sorted >"dists/$suite/main/binary-amd64/Packages"
apt-ftparchive sources "$pool" | sorted >"dists/$suite/main/source/Sources"
for index in "dists/$suite/main/binary-amd64/Packages" "dists/$suite/main/source/Sources"; do
    gzip -9nc "$index" >"$index.gz"
done
# apt-ftparchive would list the last release's Release among the suite's
# index files.
rm -f "dists/$suite/Release" "dists/$suite/InRelease" "dists/$suite/Release.gpg"
date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%a, %d %b %Y %H:%M:%S UTC')
apt-ftparchive \
    -o APT::FTPArchive::Release::Origin=Kelvara -o APT::FTPArchive::Release::Label=Kelvara \
    -o APT::FTPArchive::Release::Suite="$suite" -o APT::FTPArchive::Release::Codename="$suite" \
    -o APT::FTPArchive::Release::Architectures=amd64 -o APT::FTPArchive::Release::Components=main \
    -o APT::FTPArchive::Release::Description="Kelvara for Debian" \
    -o APT::FTPArchive::Release::Date="$date" \
    release "dists/$suite" >"dists/$suite/Release.new"
mv "dists/$suite/Release.new" "dists/$suite/Release"
"${gpg[@]}" --digest-algo SHA512 --clearsign -o "dists/$suite/InRelease" "dists/$suite/Release"
"${gpg[@]}" --digest-algo SHA512 --armor --detach-sign -o "dists/$suite/Release.gpg" "dists/$suite/Release"

"${gpg[@]}" --export >kelvara-archive-keyring.pgp
cat >kelvara.sources <<SOURCES
Types: deb deb-src
URIs: ${url%/}/
Suites: $suite
Components: main
Architectures: amd64
Signed-By: /etc/apt/keyrings/kelvara-archive-keyring.pgp
SOURCES
chmod 755 "$staging"

# All of it signed: the new repository takes the old one's place.
cd /
[ ! -d "$repository" ] || mv "$repository" "$staging.old"
mv "$staging" "$repository"
