# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Sourced by the release and its tests: the Debian releases that Kelvara's
# one Debian package is for, by codename, oldest first. The release builds
# it on the oldest (the debian-build environment in scripts/lib/packages.sh),
# so that the versions it depends on are the lowest, and the tests install
# it on each.
debian_releases=(bookworm trixie sid)
