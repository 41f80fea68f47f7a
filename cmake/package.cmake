# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made by "cpack -G DEB" in a build folder configured with the prefix
# /usr (the package preset). Its dependencies are read from the programs by dpkg-shlibdeps.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "boxwright")
set(CPACK_PACKAGE_VENDOR "The Boxwright developers")
set(CPACK_PACKAGE_CONTACT "The Boxwright developers <support@boxwright.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wizard that builds Series 60 .sis installer packages")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://boxwright.org/")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package-folders.cmake")

set(CPACK_DEBIAN_PACKAGE_RELEASE "${BW_DEBIAN_REVISION}")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")
# The body below the summary; CPack indents it and marks the empty line as a paragraph break.
set(CPACK_PACKAGE_DESCRIPTION "Boxwright is a one-window desktop wizard for developers of phone software:
it turns a folder of built Series 60 application files into a .sis
installer package, with its own package builder, so that no vendor SDK
is needed.

The package also holds boxwright-cli, which runs the same build without
a window, the package builder, reader and signer as boxwright-makesis,
boxwright-sisinfo and boxwright-signsis, and boxwright-sisinstall, which
installs packages into a folder that stands for a phone.")

include(CPack)
