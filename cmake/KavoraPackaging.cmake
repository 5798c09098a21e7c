# Installing the Linux programs (GNU layout) and the .deb package that CPack makes of them (`cpack` in the build
# folder, or ./dev package): the shell, the operator's tool, the menu entry, the icons and the AppStream metadata.
# The menu entry and the metadata are made from app.config.json here, so that names and version never drift.
include(GNUInstallDirs)

set(KAVORA_SUMMARY "The ${KAVORA_PRODUCT_NAME} web service in a window of its own")
# The release's date: today's, or the one SOURCE_DATE_EPOCH names for a build that must be reproducible.
string(TIMESTAMP KAVORA_RELEASE_DATE "%Y-%m-%d" UTC)
set(_packaging ${CMAKE_SOURCE_DIR}/packaging/linux)
set(KAVORA_DESKTOP_ENTRY ${KAVORA_GENERATED_DIR}/${KAVORA_IDENTIFIER}.desktop)
set(KAVORA_METAINFO ${KAVORA_GENERATED_DIR}/${KAVORA_IDENTIFIER}.metainfo.xml)
set(KAVORA_POLKIT_ACTION ${KAVORA_GENERATED_DIR}/${KAVORA_IDENTIFIER}.install-update.policy)
configure_file(${_packaging}/desktop-entry.in ${KAVORA_DESKTOP_ENTRY} @ONLY)
configure_file(${_packaging}/metainfo.xml.in ${KAVORA_METAINFO} @ONLY)
configure_file(${_packaging}/install-update.policy.in ${KAVORA_POLKIT_ACTION} @ONLY)

install(TARGETS kavora kavora-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KAVORA_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KAVORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The updater's installing side: a root-owned program that pkexec runs under its own polkit action. The program
# names it by the path below, so the package must put it exactly there.
if(NOT KAVORA_LINUX_INSTALL_HELPER STREQUAL "/usr/lib/kavora/kavora-install-update")
  message(FATAL_ERROR "the package puts the installer helper at /usr/lib/kavora/kavora-install-update, "
                      "not at KAVORA_LINUX_INSTALL_HELPER (${KAVORA_LINUX_INSTALL_HELPER})")
endif()
install(TARGETS kavora-install-update RUNTIME DESTINATION lib/kavora
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(FILES ${KAVORA_POLKIT_ACTION} DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
# The icon theme finds an application's icon by its name in a folder of the icon's size.
foreach(_icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET _icon 0 _file)
  list(GET _icon 1 _size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps
          RENAME ${KAVORA_IDENTIFIER}.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KAVORA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${KAVORA_APP_VERSION})
set(CPACK_PACKAGE_VENDOR ${KAVORA_COMPANY})
set(CPACK_PACKAGE_CONTACT ${KAVORA_AUTHORS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${KAVORA_SUMMARY})
# The description's lines as they stand here: dpkg shows them so.
set(CPACK_PACKAGE_DESCRIPTION "${KAVORA_PRODUCT_NAME} opens the ${KAVORA_PRODUCT_NAME} web service in a window of its own, keeps
you on the service and sends other links to your web browser.
kavora-tool is for operators: update keys, signatures and update manifests.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # <package>_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KAVORA_SERVICE_ORIGIN}/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends: the packages of the libraries the programs link
# ... and libcurl, which the updater loads only when it checks (src/update/transport/curl_library.hpp): no program
# names it for the loader, so dpkg-shlibdeps cannot see it. Its dependency is the one its package declares for the
# soname, as dpkg-shlibdeps would have written it.
find_library(KAVORA_CURL_LIBRARY_FILE NAMES ${KAVORA_CURL_SONAME})
set(_curl_depends "")
if(KAVORA_CURL_LIBRARY_FILE)
  file(REAL_PATH ${KAVORA_CURL_LIBRARY_FILE} _curl_file)
  execute_process(COMMAND dpkg-query -S ${_curl_file} OUTPUT_VARIABLE _curl_owner OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _curl_found ERROR_QUIET)
  if(_curl_found EQUAL 0)
    string(REGEX REPLACE ":[^:]*$" "" _curl_package "${_curl_owner}")
    execute_process(COMMAND dpkg-query --control-show ${_curl_package} shlibs OUTPUT_VARIABLE _curl_shlibs
                    RESULT_VARIABLE _curl_read ERROR_QUIET)
    string(REGEX REPLACE "\\.so\\.([0-9]+)$" " \\1" _curl_key "${KAVORA_CURL_SONAME}")
    string(REGEX MATCH "(^|\n)${_curl_key} ([^\n]+)" _curl_line "${_curl_shlibs}")
    if(_curl_read EQUAL 0 AND _curl_line)
      set(_curl_depends "${CMAKE_MATCH_2}")
    endif()
  endif()
endif()
if(_curl_depends STREQUAL "")
  message(FATAL_ERROR "cannot tell which Debian package provides ${KAVORA_CURL_SONAME} (from its shlibs file): "
                      "the package must depend on it")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_curl_depends}")
# An update is installed through pkexec (the desktop asks the person to approve it); without it the program runs
# and says how to install an update by hand.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS pkexec)
include(CPack)
