# Install rules: `cmake --install build/run --prefix /usr` (or with DESTDIR for a package) puts
# the two programs, their D-Bus interface descriptions and activation files, the .vxr document
# type (desktop entry and shared-MIME package), the demo measurements, the icons and the manual
# where a Debian system looks for them. The files that name the program's path are written at
# install time, so they name the prefix given to `cmake --install`, not the one the tree was
# configured with.

include(GNUInstallDirs)

foreach(program VexRoam TyrServer)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

# What the introspection of each bus object answers, as files for client authors and tools.
file(GLOB interface_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/dbus-1/interfaces/*.xml)
install(FILES ${interface_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/interfaces)

install(FILES ${CMAKE_SOURCE_DIR}/data/install/VexRoam.Document.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# Activation files and the desktop entry carry the installed program's absolute path.
install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(bin \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
    set(share \"\$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_DATADIR}\")
    foreach(name com.vexmoor.VexRoam com.vexmoor.TyrServer)
        string(REGEX REPLACE \"^com\\\\.vexmoor\\\\.\" \"\" program \"\${name}\")
        file(WRITE \"\${share}/dbus-1/services/\${name}.service\"
             \"[D-BUS Service]\\nName=\${name}\\nExec=\${bin}/\${program} -Embedding\\n\")
        message(STATUS \"Installing: \${share}/dbus-1/services/\${name}.service\")
    endforeach()
    file(READ \"${CMAKE_SOURCE_DIR}/data/install/com.vexmoor.VexRoam.desktop.in\" entry)
    string(REPLACE \"@BINDIR@\" \"\${bin}\" entry \"\${entry}\")
    file(WRITE \"\${share}/applications/com.vexmoor.VexRoam.desktop\" \"\${entry}\")
    message(STATUS \"Installing: \${share}/applications/com.vexmoor.VexRoam.desktop\")
")

# The demo measurements a first run copies into a new "My Measurements" (the build writes them
# beside the program; the installed program finds them under the data folder).
install(DIRECTORY ${CMAKE_BINARY_DIR}/src/app/demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/VexHaul/demo OPTIONAL)

# Icons (data/icons/hicolor/<size>/apps/...) and the manual (docs/manual.pdf, or one the build
# makes) are installed when they are there; the program runs without them.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons OPTIONAL)
install(CODE "
    file(GLOB manuals \"${CMAKE_SOURCE_DIR}/docs/manual.pdf\" \"${CMAKE_BINARY_DIR}/docs/manual.pdf\"
         \"${CMAKE_BINARY_DIR}/manual.pdf\" \"${CMAKE_BINARY_DIR}/src/app/manual.pdf\")
    if(manuals)
        list(GET manuals 0 manual)
        file(INSTALL \"\${manual}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
    endif()
")
