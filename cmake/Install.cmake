# cmake --install and the .deb: the program in bin/, its own files in share/pellarin/, and
# what the desktop needs to offer it in its menu.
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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellarin)
set(CPACK_PACKAGE_VENDOR Quillfen)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drug doses by body weight and a potassium drip rate")
set(CPACK_PACKAGE_DESCRIPTION "Pellarin is a small calculator for vets and nurses: pick \
a drug, type the patient's weight and read the volume to draw up; work out the potassium \
supplement for a drip and the drip rate not to exceed; print a report of the last calculation.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER Quillfen)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Depends: the runtime packages of the libraries the program links, as dpkg-shlibdeps finds
# them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
