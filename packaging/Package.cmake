# The Debian package (cpack -G DEB, run by scripts/package): cartuvia_<version>_<arch>.deb.
# Its library dependencies are computed from the programs by dpkg-shlibdeps; the few run-time
# needs that no library link shows (fonts, Qt's Italian texts) are named here. Nothing that only
# the tests use belongs in this list.
find_program(DPKG dpkg REQUIRED)
execute_process(COMMAND ${DPKG} --print-architecture
                OUTPUT_VARIABLE CARTUVIA_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cartuvia)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Cartuvia <${CARTUVIA_INFO_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archive of paid bills with a photo of the payment receipt")
# The long description below the summary line; CPack indents it and marks the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Cartuvia keeps every bill a household pays (electricity, gas, water, phone,
school fees, car tax) as a card with its amounts, codes and dates, together
with a photo of the stamped payment receipt, taken from a picture file or
with a webcam. It lists the bills coming due and the overdue ones, searches
the archive, sums the payments of a period, prints card sheets and
statements and exports the archive as a spreadsheet. The program speaks
Italian.

The package holds the desktop program, the command-line tool cartuvia-cli,
the user's guide and the initial password store that the program copies
into the user's data folder at its first start.")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CARTUVIA_DEB_ARCH})
set(CPACK_DEBIAN_FILE_NAME "cartuvia_${PROJECT_VERSION}_${CARTUVIA_DEB_ARCH}.deb")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CARTUVIA_WEB_ADDRESS})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Italian texts (message box buttons, file and print dialogs) come from this package.
# xdg-utils: the PDF guide, attached documents and links open through xdg-open.
# tesseract-ocr-ita: the Italian model that the reading of bills' pictures loads (data, which
# the library dependencies do not name).
# The libraries loaded on first use (base/DeferredLibraries.cpp) are no link of the programs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation2, fonts-dejavu-core, qt6-translations-l10n, xdg-utils, tesseract-ocr-ita")
foreach(package ${CARTUVIA_DEFERRED_PACKAGES})
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${package}")
endforeach()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
