# Debian packages of the game ("trayfall") and of the server ("trayfall-server"), made by CPack from
# the install rules of the components "game" and "server":
#   cmake --preset package && cmake --build --preset package && cpack --preset package
# Each package carries what Debian expects of it beside the program: a manual page made by help2man
# from the program's own --help, the copyright and changelog under /usr/share/doc; the game its
# desktop entry and icon in the hicolor sizes, the server its systemd unit and the maintainer
# scripts that make its system user.

set(TRAYFALL_PACKAGE_MAINTAINER "Trayfall maintainers <maintainers@trayfall.example>" CACHE STRING
    "Maintainer field of the Debian packages (Name <address>)")
set(_tf_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_tf_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_tf_out})

find_program(HELP2MAN help2man)
find_program(RSVG_CONVERT rsvg-convert)
find_program(GZIP gzip REQUIRED)

# A manual page from `target --help`, gzipped the way Debian wants it (no name or time stamp).
function(tf_manual_page target section component)
    if(NOT HELP2MAN)
        message(STATUS "help2man not found: the packages have no manual page of ${target}")
        return()
    endif()
    set(page ${_tf_out}/${target}.${section})
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${HELP2MAN} --no-info --section=${section} --version-string=${PROJECT_VERSION}
                --include=${_tf_pkg}/${target}.h2m --output=${page} $<TARGET_FILE:${target}>
        COMMAND ${GZIP} -9nf ${page}
        DEPENDS ${target} ${_tf_pkg}/${target}.h2m
        COMMENT "Manual page of ${target}")
    add_custom_target(${target}_manual ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

# The copyright and a changelog (a native package's is changelog.gz) in /usr/share/doc/<package>.
function(tf_package_docs package component)
    set(PACKAGE ${package})
    configure_file(${_tf_pkg}/changelog.in ${_tf_out}/${package}/changelog @ONLY)
    configure_file(${_tf_pkg}/copyright ${_tf_out}/${package}/copyright @ONLY)
    add_custom_command(OUTPUT ${_tf_out}/${package}/changelog.gz
        COMMAND ${GZIP} -9nkf ${_tf_out}/${package}/changelog
        DEPENDS ${_tf_out}/${package}/changelog)
    add_custom_target(${package}_changelog ALL DEPENDS ${_tf_out}/${package}/changelog.gz)
    install(FILES ${_tf_out}/${package}/copyright ${_tf_out}/${package}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

# The game: desktop entry, icon (the SVG and PNGs of the usual hicolor sizes), manual page.
install(FILES ${_tf_pkg}/trayfall.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${_tf_pkg}/trayfall.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)
if(RSVG_CONVERT)
    set(icons)
    foreach(size 16 24 32 48 64 128 256 512)
        set(png ${_tf_out}/icons/${size}/trayfall.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${_tf_out}/icons/${size}
            COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${_tf_pkg}/trayfall.svg
            DEPENDS ${_tf_pkg}/trayfall.svg)
        list(APPEND icons ${png})
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
    endforeach()
    add_custom_target(trayfall_icons ALL DEPENDS ${icons})
else()
    message(STATUS "rsvg-convert not found: the game's package has its icon as SVG only")
endif()
tf_manual_page(trayfall 6 game)
tf_package_docs(trayfall game)

# The server: systemd unit (Debian 12 keeps packaged units in /lib/systemd/system), manual page.
install(FILES ${_tf_pkg}/trayfall-server.service DESTINATION /lib/systemd/system COMPONENT server)
tf_manual_page(trayfall-server 1 server)
tf_package_docs(trayfall-server server)
if(TRAYFALL_BUILD_TESTS)
    # Skipped (77) where systemd-analyze is not installed.
    add_test(NAME packaging_server_unit
        COMMAND sh ${PROJECT_SOURCE_DIR}/tests/packaging/verify-server-unit.sh ${_tf_pkg}/trayfall-server.service
                $<TARGET_FILE:trayfall-server> ${_tf_out}/unit-check)
    set_tests_properties(packaging_server_unit PROPERTIES SKIP_RETURN_CODE 77)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trayfall)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TRAYFALL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME trayfall)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fontconfig, fonts-noto-core, fonts-noto-cjk")
set(CPACK_DEBIAN_GAME_DESCRIPTION "casual 3D triple-match game
Items fall from a bag into a small walled play area; the player taps them
into a seven-slot tray, and three alike are squeezed out for a star. Energy,
a lucky wheel, chests, a pot, tasks and a shop sit around the levels. The
game runs its own game server on a loopback port unless told of another.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME trayfall-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, tzdata")
set(CPACK_DEBIAN_SERVER_DESCRIPTION "game server of Trayfall
The reference server of the game's accounts, energy, rewards and
withdrawals, over HTTP or HTTPS, with its accounts in SQLite or PostgreSQL.
The package runs it as a systemd service under the system user trayfall,
its database in /var/lib/trayfall.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${_tf_pkg}/server-scripts/postinst ${_tf_pkg}/server-scripts/prerm ${_tf_pkg}/server-scripts/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
