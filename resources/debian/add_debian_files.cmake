# CPack runs this after staging the installed files and before making the
# Debian package of them: it adds the copyright and changelog Debian asks of
# every package, compresses the manual page as Debian keeps them, and opens
# every folder to all readers. CPACK_QVZ_DEBIAN_FILES names the folder
# holding the configured copyright and changelog.

set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/qvz")

file(COPY "${CPACK_QVZ_DEBIAN_FILES}/copyright" "${CPACK_QVZ_DEBIAN_FILES}/changelog"
     DESTINATION "${doc}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# -n leaves out the file's name and time: the same files make the same package.
execute_process(COMMAND gzip -9nf "${doc}/changelog" "${usr}/share/man/man1/qvz.1"
                COMMAND_ERROR_IS_FATAL ANY)

# Folders made while staging take the umask of whoever makes the package,
# which may shut other users out of /usr once it is installed.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry ${entries})
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                      WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
