# Install-time step: writes the desktop entry naming the program as installed,
# quoted as desktop entries want it, and tells the desktop of the new entry.
# The caller sets QVZ_DESKTOP_TEMPLATE and QVZ_DESKTOP_WORK_DIR.

set(program "${CMAKE_INSTALL_PREFIX}/bin/qvz")
if(program MATCHES "[\n\r\t]")
  message(FATAL_ERROR "A desktop entry cannot name a program under \"${CMAKE_INSTALL_PREFIX}\"")
endif()
if(program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(QVZ_EXEC "${program}")
else()
  # Within double quotes " ` $ and \ take a backslash; the value of a key then
  # doubles every backslash, and a field code's % is written %%.
  string(REPLACE "\\" "\\\\" QVZ_EXEC "${program}")
  string(REPLACE "\"" "\\\"" QVZ_EXEC "${QVZ_EXEC}")
  string(REPLACE "`" "\\`" QVZ_EXEC "${QVZ_EXEC}")
  string(REPLACE "$" "\\$" QVZ_EXEC "${QVZ_EXEC}")
  string(REPLACE "\\" "\\\\" QVZ_EXEC "\"${QVZ_EXEC}\"")
  string(REPLACE "%" "%%" QVZ_EXEC "${QVZ_EXEC}")
endif()

# Installs may run side by side (a package being made, say): one folder each.
string(MD5 key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
configure_file("${QVZ_DESKTOP_TEMPLATE}" "${QVZ_DESKTOP_WORK_DIR}/${key}/qvz.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${QVZ_DESKTOP_WORK_DIR}/${key}/qvz.desktop")

# A package leaves this to the package manager's own triggers.
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
  if(UPDATE_DESKTOP_DATABASE)
    execute_process(COMMAND "${UPDATE_DESKTOP_DATABASE}" -q "${CMAKE_INSTALL_PREFIX}/share/applications"
                    RESULT_VARIABLE ignored)
  endif()
  find_program(GTK_UPDATE_ICON_CACHE NAMES gtk-update-icon-cache gtk4-update-icon-cache)
  if(GTK_UPDATE_ICON_CACHE AND EXISTS "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/icon-theme.cache")
    execute_process(COMMAND "${GTK_UPDATE_ICON_CACHE}" -q -t "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor"
                    RESULT_VARIABLE ignored)
  endif()
endif()
