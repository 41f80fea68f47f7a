# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the program folder as a whole, so that the wizard finds bin/ beside itself:
# <prefix>/lib/boxwright/{boxwright, boxwright-cli, bin/{languages.bwl, installed.txt, makesis,
# sisinfo, signsis, sisinstall}},
# with links in <prefix>/bin, and on freedesktop systems the icon, the desktop entry, the
# AppStream metadata, the manual pages, the bash completion and the licence under share/.
include(GNUInstallDirs)

# Not CMAKE_INSTALL_LIBDIR: with the prefix /usr that is a multiarch folder on Debian, and the
# program folder holds programs, not libraries of one architecture.
set(BW_INSTALL_PROGRAM_DIR "lib/boxwright")
set(BW_INSTALL_BIN_DIR "${BW_INSTALL_PROGRAM_DIR}/bin")

# The folder of the links, when the installation makes it, is 0755 whatever the umask.
set(BW_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(bw_links "")
foreach(program boxwright boxwright-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION "${BW_INSTALL_PROGRAM_DIR}")
    list(APPEND bw_links "${program}=${program}")
  endif()
endforeach()
# The builder, reader, signer and installer go on the PATH under the project's name, so that they clash
# with no other makesis a user may have.
foreach(tool makesis sisinfo signsis sisinstall)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION "${BW_INSTALL_BIN_DIR}")
    list(APPEND bw_links "boxwright-${tool}=bin/${tool}")
  endif()
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/bin/languages.bwl" DESTINATION "${BW_INSTALL_BIN_DIR}")
# Marks the program folder as installed: its builds work in each user's state folder, for root
# as for anyone, never in the program folder. The Windows installer lays down the same file.
file(WRITE "${CMAKE_BINARY_DIR}/installed.txt"
     "This program folder was installed: builds work in each user's state folder.\n")
install(FILES "${CMAKE_BINARY_DIR}/installed.txt" DESTINATION "${BW_INSTALL_BIN_DIR}")

# Relative links, so that the installed tree can be moved or packaged with DESTDIR.
if(NOT WIN32)
  file(RELATIVE_PATH bw_link_back "/${CMAKE_INSTALL_BINDIR}" "/${BW_INSTALL_PROGRAM_DIR}")
  foreach(link IN LISTS bw_links)
    string(REPLACE "=" ";" link "${link}")
    list(GET link 0 name)
    list(GET link 1 target)
    install(CODE "
      set(bin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      if(NOT EXISTS \"\${bin_dir}\")
        file(MAKE_DIRECTORY \"\${bin_dir}\")
        file(CHMOD \"\${bin_dir}\" DIRECTORY_PERMISSIONS ${BW_DIRECTORY_PERMISSIONS})
      endif()
      file(CREATE_LINK \"${bw_link_back}/${target}\" \"\${bin_dir}/${name}\" SYMBOLIC)
      message(STATUS \"Installing: \${bin_dir}/${name} -> ${bw_link_back}/${target}\")
    ")
  endforeach()
endif()

if(TARGET boxwright)
  install(FILES "${PROJECT_SOURCE_DIR}/app/resources/boxwright.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  install(FILES "${PROJECT_SOURCE_DIR}/app/resources/boxwright.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
endif()

if(NOT UNIX OR APPLE)
  return()
endif()

# The latest changelog entry names the package's version; it must be the project's.
set(BW_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
file(STRINGS "${BW_PACKAGING_DIR}/changelog" bw_changelog_head LIMIT_COUNT 1)
if(NOT bw_changelog_head MATCHES "^boxwright \\(([^-)]+)-([^)]+)\\)")
  message(FATAL_ERROR "packaging/changelog: the first line names no version: ${bw_changelog_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the latest entry is for ${CMAKE_MATCH_1}, "
                      "the project is ${PROJECT_VERSION}: add an entry")
endif()
set(BW_DEBIAN_REVISION "${CMAKE_MATCH_2}")

# Manual pages and the changelog are installed compressed, without name and time in the gzip
# header, so that the same tree gives the same package.
find_program(BW_GZIP gzip REQUIRED)
set(BW_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")
set(BW_MAN_PAGES boxwright boxwright-cli boxwright-makesis boxwright-sisinfo boxwright-signsis
                 boxwright-sisinstall)
set(bw_compressed "")
foreach(page IN LISTS BW_MAN_PAGES)
  configure_file("${BW_PACKAGING_DIR}/man/${page}.1" "${BW_PACKAGING_OUT}/${page}.1" @ONLY)
  list(APPEND bw_compressed "${BW_PACKAGING_OUT}/${page}.1")
endforeach()
configure_file("${BW_PACKAGING_DIR}/changelog" "${BW_PACKAGING_OUT}/changelog.Debian" COPYONLY)
list(APPEND bw_compressed "${BW_PACKAGING_OUT}/changelog.Debian")
set(bw_compressed_gz "")
foreach(file IN LISTS bw_compressed)
  add_custom_command(OUTPUT "${file}.gz"
                     COMMAND "${BW_GZIP}" -9nkf "${file}"
                     DEPENDS "${file}"
                     COMMENT "Compressing ${file}"
                     VERBATIM)
  list(APPEND bw_compressed_gz "${file}.gz")
endforeach()
add_custom_target(bw_packaging ALL DEPENDS ${bw_compressed_gz})

configure_file("${BW_PACKAGING_DIR}/boxwright.metainfo.xml"
               "${BW_PACKAGING_OUT}/org.boxwright.boxwright.metainfo.xml" @ONLY)

# A page for each program that is built.
foreach(page IN LISTS BW_MAN_PAGES)
  string(REGEX REPLACE "^boxwright-(makesis|sisinfo|signsis|sisinstall)$" "\\1" program "${page}")
  if(TARGET ${program})
    install(FILES "${BW_PACKAGING_OUT}/${page}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
endforeach()
if(TARGET boxwright)
  install(FILES "${BW_PACKAGING_OUT}/org.boxwright.boxwright.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
endif()
if(TARGET boxwright-cli)
  install(FILES "${BW_PACKAGING_DIR}/completion/boxwright-cli"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
endif()
install(FILES "${BW_PACKAGING_DIR}/copyright" "${BW_PACKAGING_OUT}/changelog.Debian.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/boxwright")
install(FILES "${BW_PACKAGING_DIR}/lintian-overrides" RENAME boxwright
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides")

include("${PROJECT_SOURCE_DIR}/cmake/package.cmake")
