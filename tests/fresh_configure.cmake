# Configures the sources into an empty folder with no settings, as the deployment build does, and
# fails unless the result trusts no extra certificate authority and keeps the shipped network time-out:
# the demo's certificate and the soak's scaled time-out must stay in their own build folders.
# With CA_FILE, it configures with that authority file instead: one that is there must end up,
# byte for byte, in the program's build settings; one that is not, or holds no certificate, must stop
# the configuration.
# Run as: cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=... [-DSETTINGS=<initial cache>]
#         [-DCA_FILE=<file>] -P fresh_configure.cmake
file(REMOVE_RECURSE "${BINARY_DIR}")
set(settings)
if(SETTINGS)
    set(settings -C "${SETTINGS}")
endif()
if(DEFINED CA_FILE)
    execute_process(COMMAND "${CMAKE_COMMAND}" ${settings} -DCCTV_CA_FILE=${CA_FILE} -S "${SOURCE_DIR}"
        -B "${BINARY_DIR}" -G "${GENERATOR}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(pem "")
    if(EXISTS "${CA_FILE}")
        file(READ "${CA_FILE}" pem)
    endif()
    if(pem MATCHES "-----BEGIN CERTIFICATE-----")
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "configuring with the authority ${CA_FILE} failed:\n${output}")
        endif()
        file(READ "${BINARY_DIR}/core/generated/build_config.h" generated)
        file(REMOVE_RECURSE "${BINARY_DIR}")
        string(FIND "${generated}" "R\"pem(${pem})pem\"" at)
        if(at LESS 0)
            message(FATAL_ERROR "the program's build settings do not hold the authority's bytes:\n${generated}")
        endif()
    else()
        file(REMOVE_RECURSE "${BINARY_DIR}")
        if(status EQUAL 0 OR NOT output MATCHES "CCTV_CA_FILE")
            message(FATAL_ERROR "configuring with ${CA_FILE}, no authority file, did not stop:\n${output}")
        endif()
    endif()
    return()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" ${settings} -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G "${GENERATOR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring ${SOURCE_DIR} failed:\n${output}")
endif()
file(STRINGS "${BINARY_DIR}/CMakeCache.txt" entry REGEX "^CCTV_CA_FILE:")
file(STRINGS "${BINARY_DIR}/core/generated/build_config.h" timeout REGEX "httpStepTimeoutSeconds")
file(REMOVE_RECURSE "${BINARY_DIR}")
if(NOT entry MATCHES "^CCTV_CA_FILE:[A-Z]+=$")
    message(FATAL_ERROR "a fresh build folder must trust no extra certificate authority; its cache has "
        "\"${entry}\"")
endif()
if(NOT timeout MATCHES "httpStepTimeoutSeconds = 30[^0-9]")
    message(FATAL_ERROR "a fresh build folder must keep the 30-second network step time-out; it has "
        "\"${timeout}\"")
endif()
