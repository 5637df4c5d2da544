# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install and the .deb: the program in bin/, its own files in share/pellarin/, what
# the desktop needs to offer it in its menu, its manual page, copyright file and changelog.
include(GNUInstallDirs)

install(TARGETS pellarin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pellarin/help)
install(FILES ${CMAKE_SOURCE_DIR}/report/dose_rate_report.rtf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pellarin)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/org.quillfen.Pellarin.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/org.quillfen.Pellarin.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/desktop/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The manual page and the changelog go in gzipped, as Debian has them; -n leaves the name and
# time of the copy out, so the same sources give the same bytes.
find_program(GZIP_COMMAND gzip REQUIRED)
set(PELLARIN_GZIPPED)
foreach(source docs/pellarin.1 packaging/changelog)
    get_filename_component(name ${source} NAME)
    set(copy ${CMAKE_BINARY_DIR}/gzipped/${name})
    add_custom_command(OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${copy}
        COMMAND ${GZIP_COMMAND} -9nf ${copy}
        DEPENDS ${CMAKE_SOURCE_DIR}/${source}
        VERBATIM)
    list(APPEND PELLARIN_GZIPPED ${copy}.gz)
endforeach()
add_custom_target(pellarin_gzipped ALL DEPENDS ${PELLARIN_GZIPPED})
install(FILES ${CMAKE_BINARY_DIR}/gzipped/pellarin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/gzipped/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pellarin)

# Only the package carries lintian's overrides; a prefix of cmake --install has no use for them.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME pellarin
        COMPONENT deb EXCLUDE_FROM_ALL)
# Stripped as Debian strips: CPack's plain strip leaves the compilers' notes in.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                              --remove-section=.note --strip-unneeded
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pellarin\"
                              COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT deb EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Pellarin;ALL;/"
                                 "${CMAKE_BINARY_DIR};Pellarin;deb;/")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellarin)
set(CPACK_PACKAGE_VENDOR Quillfen)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drug doses by body weight and a potassium drip rate")
# The long description in lines that fit in 80 columns, as package tools show it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Pellarin is a small calculator for vets and nurses: pick a drug, type the"
    "patient's weight and read the volume to draw up; work out the potassium"
    "supplement for a drip and the drip rate not to exceed; print a report of the"
    "last calculation.")
# Whoever builds the package for a practice or a distribution names themself here.
set(PELLARIN_MAINTAINER "Pellarin Maintainers <maintainers@pellarin.invalid>" CACHE STRING
    "The package's Maintainer, as Name <e-mail>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELLARIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Depends: the runtime packages of the libraries the program links, as dpkg-shlibdeps finds
# them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
