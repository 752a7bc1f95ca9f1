# The Debian package: what the installed programs carry beside themselves (man pages, AppStream
# metadata, copyright and changelog) and CPack's DEB settings. The programs, the desktop entry
# and the icon are installed by the rules beside their targets.

set(VANTELLO_PROJECT_URL "https://github.com/vantello/vantello" CACHE STRING
    "Home page of the project; the AppStream screenshot is fetched from its docs/ folder")
set(VANTELLO_MAINTAINER "Vantello developers <vantello@example.org>" CACHE STRING
    "Maintainer of the package, as name and mail address")

# The version as the About box shows it, two minor digits (2.15, 2.05), with a decimal major
# because a package version has to begin with a digit.
string(LENGTH "${VANTELLO_VERSION_MINOR}" _minor_len)
if(_minor_len LESS 2)
    set(VANTELLO_PACKAGE_VERSION "${VANTELLO_VERSION_MAJOR}.0${VANTELLO_VERSION_MINOR}")
else()
    set(VANTELLO_PACKAGE_VERSION "${VANTELLO_VERSION_MAJOR}.${VANTELLO_VERSION_MINOR}")
endif()

# The changelog's newest entry names this version; its date is the release date of the
# AppStream metadata.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog _changelog_top LIMIT_COUNT 1)
if(NOT _changelog_top MATCHES "^vantello \\(${VANTELLO_PACKAGE_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: the newest entry is not for version "
        "${VANTELLO_PACKAGE_VERSION}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog _changelog_date
    REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX MATCH ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) " _ "${_changelog_date}")
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months "${CMAKE_MATCH_2}" _month)
math(EXPR _month "${_month} + 1")
string(LENGTH "${CMAKE_MATCH_1}" _day_len)
set(_day ${CMAKE_MATCH_1})
if(_day_len LESS 2)
    set(_day 0${_day})
endif()
if(_month LESS 10)
    set(_month 0${_month})
endif()
set(VANTELLO_RELEASE_DATE "${CMAKE_MATCH_3}-${_month}-${_day}")

set(_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/vantello)
set(_packaging_out ${CMAKE_BINARY_DIR}/packaging)

# Man pages and the changelog go out gzip-compressed at the highest level and without name or
# time stamp in the header, so that two builds give the same bytes.
file(GLOB _man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.1)
set(_compressed)
foreach(_source ${_man_pages} ${PROJECT_SOURCE_DIR}/packaging/changelog)
    get_filename_component(_name ${_source} NAME)
    set(_target ${_packaging_out}/${_name}.gz)
    add_custom_command(OUTPUT ${_target}
        COMMAND gzip -9 -n -c ${_source} > ${_target}
        DEPENDS ${_source}
        VERBATIM)
    list(APPEND _compressed ${_target})
    if(_source IN_LIST _man_pages)
        install(FILES ${_target} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
        install(FILES ${_target} DESTINATION ${_doc_dir})
    endif()
endforeach()
add_custom_target(vantello_compressed_docs ALL DEPENDS ${_compressed})

set(VANTELLO_APPSTREAM_ID io.github.vantello.vantello)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${VANTELLO_APPSTREAM_ID}.metainfo.xml.in
    ${_packaging_out}/${VANTELLO_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${_packaging_out}/${VANTELLO_APPSTREAM_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${_packaging_out}/copyright @ONLY)
install(FILES ${_packaging_out}/copyright DESTINATION ${_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantello)
set(CPACK_PACKAGE_VERSION ${VANTELLO_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "${VANTELLO_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "Vantello developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware loader for Orbeka receipt printers")
# Lines under 80 characters; an empty line parts two paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
    "Vantello loads new firmware (Motorola S-record text) into Orbeka receipt\n\
printers over a serial line, a parallel port or the LAN. It can also stamp a\n\
serial number into the printer and clear the printer's NV memory.\n\
\n\
The package holds the window (vantello), the loader without a window for the\n\
repair bench and the production line (vantello-cli), the production desk's\n\
window with a tile per printer (vantello-station), and a simulated printer\n\
for watching a load without one (vantello-printer-sim).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VANTELLO_PROJECT_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library dependency names them: the Qt plugins that draw the SVG
# icon, and the typeface with the metrics of the window's Times New Roman.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, fonts-liberation")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
