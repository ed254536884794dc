# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Run by CPack once it has made the installer: writes the manifests that
# winget-pkgs asks for (version, default locale and installer) into
# winget/ beside it. Both scopes share the one installer, which takes the
# scope as a switch; winget finds the install by the Apps & features key.
# The installer's address is KELVARA_DOWNLOAD_URL, as the release sets it,
# with the installer's name.
if(NOT CPACK_GENERATOR STREQUAL "NSIS")
    return()
endif()
list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.exe$")
set(installer "${CPACK_PACKAGE_FILES}")
get_filename_component(installer_name "${installer}" NAME)
set(folder "${CPACK_PACKAGE_DIRECTORY}")
file(SHA256 "${installer}" installer_sha256)
string(TOUPPER "${installer_sha256}" installer_sha256)
set(download_url "$ENV{KELVARA_DOWNLOAD_URL}")
if(NOT download_url)
    set(download_url "${CPACK_PACKAGE_HOMEPAGE_URL}download")
endif()
string(REGEX REPLACE "/+$" "" download_url "${download_url}")
# The date of the sources, SOURCE_DATE_EPOCH where it is set.
string(TIMESTAMP release_date "%Y-%m-%d" UTC)
string(REPLACE "\n" " " description "${CPACK_PACKAGE_DESCRIPTION}")
string(REPLACE "'" "''" description "${description}")

set(identifier "PackageIdentifier: Kelvara.Kelvara
PackageVersion: ${CPACK_PACKAGE_VERSION}")
set(schema "# yaml-language-server: $schema=https://aka.ms/winget-manifest")
set(manifest_version "ManifestVersion: 1.10.0")

file(WRITE "${folder}/winget/Kelvara.Kelvara.yaml" "${schema}.version.1.10.0.schema.json
${identifier}
DefaultLocale: en-US
ManifestType: version
${manifest_version}
")

file(WRITE "${folder}/winget/Kelvara.Kelvara.locale.en-US.yaml" "${schema}.defaultLocale.1.10.0.schema.json
${identifier}
PackageLocale: en-US
Publisher: ${CPACK_PACKAGE_VENDOR}
PublisherUrl: ${CPACK_PACKAGE_HOMEPAGE_URL}
PackageName: Kelvara
PackageUrl: ${CPACK_PACKAGE_HOMEPAGE_URL}
License: BSD-3-Clause
ShortDescription: ${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
Description: '${description}'
ManifestType: defaultLocale
${manifest_version}
")

set(installers "")
foreach(scope_switch user:/CurrentUser machine:/AllUsers)
    string(REPLACE ":" ";" scope_switch "${scope_switch}")
    list(GET scope_switch 0 scope)
    list(GET scope_switch 1 switch)
    string(APPEND installers "- Architecture: x64
  Scope: ${scope}
  InstallerUrl: ${download_url}/${installer_name}
  InstallerSha256: ${installer_sha256}
  InstallerSwitches:
    Custom: ${switch}
")
endforeach()
file(WRITE "${folder}/winget/Kelvara.Kelvara.installer.yaml" "${schema}.installer.1.10.0.schema.json
${identifier}
InstallerType: nullsoft
UpgradeBehavior: install
ProductCode: ${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}
ReleaseDate: ${release_date}
AppsAndFeaturesEntries:
- DisplayName: ${CPACK_NSIS_DISPLAY_NAME}
  Publisher: ${CPACK_PACKAGE_VENDOR}
  DisplayVersion: ${CPACK_PACKAGE_VERSION}
  ProductCode: ${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}
Installers:
${installers}ManifestType: installer
${manifest_version}
")
