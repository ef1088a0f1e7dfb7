# Packs the program as a .deb into a folder of its own and fails unless the package holds the log
# folder as root's with mode 2775 (group-writable, new files take the folder's group) and carries a
# maintainer script that a shell can run; the script hands the folder to the cctv-upload group.
# Run as: cmake -DCPACK_CONFIG=.../CPackConfig.cmake -DBINARY_DIR=... -P package_log_folder.cmake
file(REMOVE_RECURSE "${BINARY_DIR}")
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" -G DEB --config "${CPACK_CONFIG}" -B "${BINARY_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "packing failed:\n${output}")
endif()
file(GLOB package "${BINARY_DIR}/cctv-upload_*.deb")
if(NOT package)
    message(FATAL_ERROR "no cctv-upload package in ${BINARY_DIR}:\n${output}")
endif()

execute_process(COMMAND dpkg-deb --contents "${package}" OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "[^\n]* \\./opt/cctv-upload/log/\n" entry "${listing}")
if(NOT entry MATCHES "^drwxrwsr-x root/root ")
    message(FATAL_ERROR "the package must hold opt/cctv-upload/log/ as drwxrwsr-x root/root; it has "
        "\"${entry}\" in:\n${listing}")
endif()

execute_process(COMMAND dpkg-deb --control "${package}" "${BINARY_DIR}/control" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND sh -n "${BINARY_DIR}/control/postinst" RESULT_VARIABLE status ERROR_VARIABLE output)
file(READ "${BINARY_DIR}/control/postinst" postinst)
file(REMOVE_RECURSE "${BINARY_DIR}")
if(NOT status EQUAL 0 OR NOT postinst MATCHES "chown root:cctv-upload \"?/opt/cctv-upload/log"
        OR NOT postinst MATCHES "chmod 2775 \"?/opt/cctv-upload/log")
    message(FATAL_ERROR "the package's postinst must hand the log folder to cctv-upload:\n${output}${postinst}")
endif()
