# Build settings: the two server origins and the two cipher keys. They live in a settings file
# outside version control, created with fresh random keys on the first configure, and reach the
# code only through the generated header below.
math(EXPR TRAYFALL_INTERNAL_VERSION "${PROJECT_VERSION_MAJOR} * 10000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH}")
set(TRAYFALL_SETTINGS "${PROJECT_SOURCE_DIR}/build/settings.json" CACHE FILEPATH
    "Settings file with the server origins and the payload and table keys")

function(_tf_random_text out_var bytes command)
    execute_process(COMMAND sh -c "head -c ${bytes} /dev/urandom | ${command}"
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Settings: could not read /dev/urandom for a fresh key")
    endif()
    set(${out_var} "${value}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${TRAYFALL_SETTINGS}")
    _tf_random_text(payload_key 32 "od -An -v -tx1 | tr -d ' \\n'")
    # 12 random bytes give exactly 16 Base64 characters, all printable.
    _tf_random_text(table_key 12 "base64")
    get_filename_component(settings_dir "${TRAYFALL_SETTINGS}" DIRECTORY)
    file(MAKE_DIRECTORY "${settings_dir}")
    file(WRITE "${TRAYFALL_SETTINGS}" "{\n"
        "  \"serverOrigin\": \"https://127.0.0.1:47801\",\n"
        "  \"timeServiceOrigin\": \"https://127.0.0.1:47802\",\n"
        "  \"payloadKey\": \"${payload_key}\",\n"
        "  \"tableKey\": \"${table_key}\"\n"
        "}\n")
    file(CHMOD "${TRAYFALL_SETTINGS}" PERMISSIONS OWNER_READ OWNER_WRITE)
    message(STATUS "Settings: wrote ${TRAYFALL_SETTINGS} with fresh keys")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TRAYFALL_SETTINGS}")

file(READ "${TRAYFALL_SETTINGS}" _tf_settings)
foreach(field serverOrigin timeServiceOrigin payloadKey tableKey)
    string(JSON _tf_value ERROR_VARIABLE _tf_error GET "${_tf_settings}" ${field})
    if(_tf_error)
        message(FATAL_ERROR "Settings: ${TRAYFALL_SETTINGS} lacks \"${field}\" (${_tf_error})")
    endif()
    set(TRAYFALL_${field} "${_tf_value}")
endforeach()
if(NOT TRAYFALL_payloadKey MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "Settings: payloadKey must be 64 hexadecimal digits")
endif()
string(LENGTH "${TRAYFALL_payloadKey}" _tf_len)
if(NOT _tf_len EQUAL 64)
    message(FATAL_ERROR "Settings: payloadKey must be 64 hexadecimal digits, not ${_tf_len}")
endif()
string(LENGTH "${TRAYFALL_tableKey}" _tf_len)
if(NOT _tf_len EQUAL 16)
    message(FATAL_ERROR "Settings: tableKey must be 16 characters, not ${_tf_len}")
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/BuildSettings.h.in
    ${CMAKE_BINARY_DIR}/generated/trayfall/BuildSettings.h @ONLY)
add_library(trayfall_settings INTERFACE)
target_include_directories(trayfall_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
