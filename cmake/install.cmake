# Installs the program folder as a whole, so that the wizard finds bin/ beside itself:
# <prefix>/lib/boxwright/{boxwright, boxwright-cli, bin/{languages.bwl, makesis, sisinfo}},
# with links in <prefix>/bin, the icon and the desktop entry under share/.
include(GNUInstallDirs)

set(BW_INSTALL_PROGRAM_DIR "${CMAKE_INSTALL_LIBDIR}/boxwright")
set(BW_INSTALL_BIN_DIR "${BW_INSTALL_PROGRAM_DIR}/bin")

set(bw_linked_programs "")
foreach(program boxwright boxwright-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION "${BW_INSTALL_PROGRAM_DIR}")
    list(APPEND bw_linked_programs ${program})
  endif()
endforeach()
foreach(tool makesis sisinfo)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION "${BW_INSTALL_BIN_DIR}")
  endif()
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/bin/languages.bwl" DESTINATION "${BW_INSTALL_BIN_DIR}")

# Relative links, so that the installed tree can be moved or packaged with DESTDIR.
if(NOT WIN32)
  file(RELATIVE_PATH bw_link_back "/${CMAKE_INSTALL_BINDIR}" "/${BW_INSTALL_PROGRAM_DIR}")
  foreach(program IN LISTS bw_linked_programs)
    install(CODE "
      set(bin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(MAKE_DIRECTORY \"\${bin_dir}\")
      file(CREATE_LINK \"${bw_link_back}/${program}\" \"\${bin_dir}/${program}\" SYMBOLIC)
      message(STATUS \"Installing: \${bin_dir}/${program} -> ${bw_link_back}/${program}\")
    ")
  endforeach()
endif()

if(TARGET boxwright)
  install(FILES "${PROJECT_SOURCE_DIR}/app/resources/boxwright.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  install(FILES "${PROJECT_SOURCE_DIR}/app/resources/boxwright.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
endif()
