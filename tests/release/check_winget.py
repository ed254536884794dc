# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

"""Usage: check_winget.py SCHEMAS RELEASE...

Checks the winget manifests of each release folder: that the version,
defaultLocale and installer manifests validate against the winget-pkgs
schemas in SCHEMAS, that they name the release's installer by its SHA-256
and its name, in both scopes, and that winget would find the install by
the key the installer writes, with the version the manifests give."""

import glob
import hashlib
import json
import os
import sys

import jsonschema
import yaml

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


schemas, releases = sys.argv[1], sys.argv[2:]
for release in releases:
    installers = glob.glob(os.path.join(release, "kelvara-*-win64.exe"))
    check(len(installers) == 1, f"{release}: not one installer: {installers}")
    if len(installers) != 1:
        continue
    installer = installers[0]
    version = os.path.basename(installer)[len("kelvara-"):-len("-win64.exe")]
    folder = os.path.join(release, "winget", "manifests", "k", "Kelvara", "Kelvara", version)
    manifests = {}
    for kind, name in (("version", "Kelvara.Kelvara.yaml"),
                       ("defaultLocale", "Kelvara.Kelvara.locale.en-US.yaml"),
                       ("installer", "Kelvara.Kelvara.installer.yaml")):
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            check(False, f"{path}: missing")
            continue
        # BaseLoader keeps every value the string it is in the manifest.
        with open(path, encoding="utf-8") as file:
            manifest = yaml.load(file, Loader=yaml.BaseLoader)
        with open(os.path.join(schemas, f"manifest.{kind}.1.10.0.json"), encoding="utf-8") as file:
            schema = json.load(file)
        for error in jsonschema.Draft7Validator(schema).iter_errors(manifest):
            check(False, f"{path}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
        check(manifest.get("PackageVersion") == version, f"{path}: version {manifest.get('PackageVersion')}, not {version}")
        check(manifest.get("ManifestType") == kind, f"{path}: ManifestType {manifest.get('ManifestType')}")
        manifests[kind] = manifest
    entry = manifests.get("installer")
    if not entry:
        continue
    with open(installer, "rb") as file:
        sha256 = hashlib.sha256(file.read()).hexdigest().upper()
    check(entry.get("InstallerType") == "nullsoft", f"{installer}: InstallerType {entry.get('InstallerType')}")
    check(entry.get("UpgradeBehavior") == "install", f"{installer}: UpgradeBehavior {entry.get('UpgradeBehavior')}")
    check(entry.get("ProductCode") == "Kelvara", f"{installer}: ProductCode {entry.get('ProductCode')}")
    check(entry.get("AppsAndFeaturesEntries") == [{"DisplayName": "Kelvara", "Publisher": "Kelvara",
                                                   "DisplayVersion": version, "ProductCode": "Kelvara"}],
          f"{installer}: AppsAndFeaturesEntries {entry.get('AppsAndFeaturesEntries')}")
    scopes = {}
    for each in entry.get("Installers", []):
        scopes[each.get("Scope")] = each.get("InstallerSwitches", {}).get("Custom")
        check(each.get("InstallerSha256") == sha256, f"{installer}: SHA-256 {each.get('InstallerSha256')}, not {sha256}")
        check(each.get("InstallerUrl", "").endswith("/" + os.path.basename(installer)),
              f"{installer}: InstallerUrl {each.get('InstallerUrl')}")
    check(scopes == {"user": "/CurrentUser", "machine": "/AllUsers"}, f"{installer}: scopes {scopes}")

for failure in failures:
    print("FAIL:", failure)
if not failures:
    print(f"the winget manifests of {len(releases)} releases are valid and name their installers")
sys.exit(1 if failures else 0)
