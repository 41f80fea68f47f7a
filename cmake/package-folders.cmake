# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on its staging folder before it packs it: the folders that the installation made
# carry the umask of the machine that builds the package, and under umask 077 the installed
# program would be hidden from every other user. The package's folders are 0755.
file(GLOB_RECURSE bw_entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS bw_entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
