# Run by CPack on the staged program package: the menu finds desktop entries only under
# /usr/share/applications, so the package links its entry there.
set(applications "${CPACK_TEMPORARY_DIRECTORY}/program/usr/share/applications")
file(MAKE_DIRECTORY "${applications}")
file(CREATE_LINK "${CPACK_PACKAGING_INSTALL_PREFIX}/cctv-upload.desktop" "${applications}/cctv-upload.desktop"
    SYMBOLIC)
