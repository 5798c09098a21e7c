# The Windows installers: an NSIS installer (makensis, windows/installer.nsi) and a Windows Installer package
# (wixl, windows/kavora.wxs). Product name, version, publisher, identifier and icon reach both scripts through
# kavora-config-gen, from the same app.config.json (and overrides) as the program.
find_program(KAVORA_MAKENSIS makensis REQUIRED)
find_program(KAVORA_WIXL wixl REQUIRED)
# The release build signs the uninstaller that makensis makes inside the NSIS installer with this command
# (tools/release/authenticode-sign, with the key in its environment); the other Windows files are signed by
# ./dev release itself. Empty: nothing is signed.
set(KAVORA_AUTHENTICODE_SIGN_COMMAND "" CACHE FILEPATH "Command that signs a Windows file in place (release builds)")

# kavora_windows_installers(<target> (PROGRAM <executable target> | PROGRAM_FILE <file>) CONFIG <app.config.json>
#                           OUTPUT_DIR <dir>)
#   Builds, as part of ALL, <productName>_<version>_x64-setup.exe and <productName>_<version>_x64_en-US.msi in
#   OUTPUT_DIR; each installs the program (of a target of this build, or a file such as the kavora.exe of
#   another build) under the file name of the kavora target. The target gets the properties KAVORA_NSIS and
#   KAVORA_MSI: the paths of the two files.
function(kavora_windows_installers target)
  cmake_parse_arguments(ARG "" "PROGRAM;PROGRAM_FILE;CONFIG;OUTPUT_DIR" "" ${ARGN})
  file(READ ${ARG_CONFIG} _json)
  string(JSON _name GET "${_json}" productName)
  string(JSON _version GET "${_json}" version)
  set(_nsis ${ARG_OUTPUT_DIR}/${_name}_${_version}_x64-setup.exe)
  set(_msi ${ARG_OUTPUT_DIR}/${_name}_${_version}_x64_en-US.msi)
  # The values of the scripts; wixl runs in this folder, since it finds source files from its working folder.
  set(_values ${CMAKE_CURRENT_BINARY_DIR}/${target}-values)
  file(GLOB _icons CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/icons/*.ico)
  if(ARG_PROGRAM)
    set(_program $<TARGET_FILE:${ARG_PROGRAM}>)
  else()
    set(_program ${ARG_PROGRAM_FILE})
  endif()

  add_custom_command(
    OUTPUT ${_values}/installer_values.nsh ${_values}/installer_values.wxi
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_values}
    COMMAND kavora-config-gen --config ${ARG_CONFIG} --root ${CMAKE_SOURCE_DIR}
            --nsis-include ${_values}/installer_values.nsh --wix-include ${_values}/installer_values.wxi
            --service-host "${KAVORA_SERVICE_HOST}" --public-key "${KAVORA_UPDATE_PUBKEY}"
    DEPENDS kavora-config-gen ${ARG_CONFIG}
    COMMENT "Generating the installer values of ${target} from ${ARG_CONFIG}"
    VERBATIM)
  set(_sign "")
  if(KAVORA_AUTHENTICODE_SIGN_COMMAND)
    set(_sign -DSIGN_COMMAND=${KAVORA_AUTHENTICODE_SIGN_COMMAND})
  endif()
  add_custom_command(
    OUTPUT ${_nsis}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
    COMMAND ${KAVORA_MAKENSIS} -V2 -WX -DVALUES=${_values}/installer_values.nsh ${_sign}
            -DPROGRAM_SOURCE=${_program} -DPROGRAM_NAME=$<TARGET_FILE_NAME:kavora>
            -DOUTFILE=${_nsis} ${CMAKE_SOURCE_DIR}/windows/installer.nsi
    DEPENDS ${ARG_PROGRAM} ${ARG_PROGRAM_FILE} ${_values}/installer_values.nsh ${CMAKE_SOURCE_DIR}/windows/installer.nsi ${_icons}
    COMMENT "Making ${_name}_${_version}_x64-setup.exe"
    VERBATIM)
  add_custom_command(
    OUTPUT ${_msi}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
    COMMAND ${KAVORA_WIXL} --arch x64 --includedir ${_values}
            --define ProgramSource=$<PATH:RELATIVE_PATH,${_program},${_values}>
            --define ProgramName=$<TARGET_FILE_NAME:kavora> --output ${_msi} ${CMAKE_SOURCE_DIR}/windows/kavora.wxs
    WORKING_DIRECTORY ${_values}
    DEPENDS ${ARG_PROGRAM} ${ARG_PROGRAM_FILE} ${_values}/installer_values.wxi ${CMAKE_SOURCE_DIR}/windows/kavora.wxs ${_icons}
    COMMENT "Making ${_name}_${_version}_x64_en-US.msi"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${_nsis} ${_msi})
  set_target_properties(${target} PROPERTIES KAVORA_NSIS ${_nsis} KAVORA_MSI ${_msi})
endfunction()

# kavora_config_with_version(<variable> <version>)
#   Writes a copy of this build's app.config.json that differs only in its version (for tests that need another
#   release of the program) into the current binary folder, rewriting it only when it changes, and sets
#   <variable> to its path.
function(kavora_config_with_version variable version)
  file(READ ${KAVORA_CONFIG_FILE} _config)
  string(JSON _config SET "${_config}" version "\"${version}\"")
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/app.config-${version}.json)
  set(_written "")
  if(EXISTS ${_file})
    file(READ ${_file} _written)
  endif()
  if(NOT _written STREQUAL _config)
    file(WRITE ${_file} "${_config}")
  endif()
  set(${variable} ${_file} PARENT_SCOPE)
endfunction()
