# The Windows build of the program: a window without a console, and the resources Explorer and
# Windows read from the .exe (icon, version, manifest). Included from the top level after app/.
enable_language(RC)

set(CCTV_WINDOWS_ICON ${CMAKE_CURRENT_LIST_DIR}/cctv-upload.ico)
set(CCTV_WINDOWS_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/cctv-upload.manifest)
set(CCTV_WINDOWS_RESOURCES ${CMAKE_BINARY_DIR}/packaging/windows/cctv-upload.rc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/cctv-upload.rc.in ${CCTV_WINDOWS_RESOURCES} @ONLY)
# windres reads these through the .rc; CMake does not scan it for them.
set_source_files_properties(${CCTV_WINDOWS_RESOURCES} TARGET_DIRECTORY cctv-upload PROPERTIES
    OBJECT_DEPENDS "${CCTV_WINDOWS_ICON};${CCTV_WINDOWS_MANIFEST}")

target_sources(cctv-upload PRIVATE ${CCTV_WINDOWS_RESOURCES})
set_target_properties(cctv-upload PROPERTIES WIN32_EXECUTABLE ON)
