# Values of app.config.json that the build itself needs, with the overrides for a real build.
set(KAVORA_CONFIG_FILE ${CMAKE_SOURCE_DIR}/app.config.json)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KAVORA_CONFIG_FILE})
file(READ ${KAVORA_CONFIG_FILE} _kavora_config_json)

set(KAVORA_SERVICE_HOST "" CACHE STRING "Service host name; overrides service.host of app.config.json")
set(KAVORA_UPDATE_PUBKEY "" CACHE STRING "Update public key (base64 minisign key file); overrides updater.publicKey")

# The development update key's secret half is in the repository (for tests). A release build, or any build for
# another service host than a development one, refuses to trust it (kavora-config-gen says so); an optimised
# build for development and tests says what it is with KAVORA_DEVELOPMENT_BUILD.
option(KAVORA_DEVELOPMENT_BUILD "An optimised build for tests: it may trust the development update key" OFF)
set(KAVORA_DEVELOPMENT_KEY_FILE ${CMAKE_SOURCE_DIR}/tests/fixtures/update-signing/dev-public-key.pub)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT KAVORA_DEVELOPMENT_BUILD)
  set(KAVORA_RELEASE_BUILD ON)
else()
  set(KAVORA_RELEASE_BUILD OFF)
endif()

if(KAVORA_SERVICE_HOST)
  set(KAVORA_RESOLVED_SERVICE_HOST ${KAVORA_SERVICE_HOST})
else()
  string(JSON KAVORA_RESOLVED_SERVICE_HOST ERROR_VARIABLE _json_error GET "${_kavora_config_json}" service host)
  if(_json_error)
    message(FATAL_ERROR "app.config.json: cannot read service.host: ${_json_error}")
  endif()
endif()
set(KAVORA_SERVICE_ORIGIN "https://${KAVORA_RESOLVED_SERVICE_HOST}")
# Runs a test command in a private network with only loopback, where the service's host is 127.0.0.1 (root only;
# see tests/e2e/private-network); a display from outside is not passed in.
set(KAVORA_IN_PRIVATE_NETWORK /usr/bin/env --unset=DISPLAY --unset=WAYLAND_DISPLAY
    ${CMAKE_SOURCE_DIR}/tests/e2e/private-network --host ${KAVORA_RESOLVED_SERVICE_HOST})

string(JSON KAVORA_APP_VERSION ERROR_VARIABLE _json_error GET "${_kavora_config_json}" version)
string(JSON KAVORA_PRODUCT_NAME ERROR_VARIABLE _json_error GET "${_kavora_config_json}" productName)
string(JSON KAVORA_IDENTIFIER ERROR_VARIABLE _json_error GET "${_kavora_config_json}" identifier)
string(JSON KAVORA_PACKAGE_NAME ERROR_VARIABLE _json_error GET "${_kavora_config_json}" packageName)
string(JSON KAVORA_AUTHORS ERROR_VARIABLE _json_error GET "${_kavora_config_json}" authors)
string(JSON KAVORA_COMPANY ERROR_VARIABLE _json_error GET "${_kavora_config_json}" maker company)
string(JSON KAVORA_COPYRIGHT ERROR_VARIABLE _json_error GET "${_kavora_config_json}" maker copyright)
string(REPLACE "." ";" _version_parts "${KAVORA_APP_VERSION}")
list(LENGTH _version_parts _version_part_count)
if(NOT _version_part_count EQUAL 3)
  message(FATAL_ERROR "app.config.json: version \"${KAVORA_APP_VERSION}\" is not major.minor.patch")
endif()
list(GET _version_parts 0 KAVORA_VERSION_MAJOR)
list(GET _version_parts 1 KAVORA_VERSION_MINOR)
list(GET _version_parts 2 KAVORA_VERSION_PATCH)

set(KAVORA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KAVORA_GENERATED_DIR})

# kavora_generate_config(OUTPUT CONFIG COMMENT): the C++ source of the built-in configuration made from CONFIG
# (an app.config.json) with this build's overrides and key rules; the icon is decoded from icons/32x32.png.
function(kavora_generate_config output config comment)
  add_custom_command(
    OUTPUT ${output}
    COMMAND kavora-config-gen --config ${config} --root ${CMAKE_SOURCE_DIR} --output ${output}
            --service-host "${KAVORA_SERVICE_HOST}" --public-key "${KAVORA_UPDATE_PUBKEY}"
            --development-key ${KAVORA_DEVELOPMENT_KEY_FILE} --release-build ${KAVORA_RELEASE_BUILD}
    DEPENDS kavora-config-gen ${config} ${CMAKE_SOURCE_DIR}/icons/32x32.png ${KAVORA_DEVELOPMENT_KEY_FILE}
    COMMENT "${comment}"
    VERBATIM)
endfunction()

# The Windows resources (version block, icon group, manifest); compiled only by the Windows build.
configure_file(${CMAKE_SOURCE_DIR}/windows/kavora.rc.in ${KAVORA_GENERATED_DIR}/kavora.rc @ONLY)

# Outside data sets for the conformance tests are read where they stand, never copied into the repository.
set(_conformance_default "")
foreach(_candidate ${CMAKE_SOURCE_DIR}/../shared/conformance /work/shared/conformance)
  if(NOT _conformance_default AND IS_DIRECTORY ${_candidate})
    get_filename_component(_conformance_default ${_candidate} ABSOLUTE)
  endif()
endforeach()
set(KAVORA_CONFORMANCE_DIR "${_conformance_default}" CACHE PATH "Folder of the outside conformance data sets")
