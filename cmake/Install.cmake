# The portable program folder: the program, the user's guide and, for a new installation
# only, the password store holding the enciphered initial password. In the system layout the
# same guide and store go to share/cartuvia/, from where the program copies the store into a
# folder that has none.
add_executable(cartuvia-initstore src/app/tools/InitStore.cpp)
target_link_libraries(cartuvia-initstore PRIVATE cartuvia_core)

# Qt's own Italian texts (message box buttons, file and print dialogs) travel with the portable
# folder, beside the program, so that a copy run where Debian's qt6-translations-l10n is absent
# still speaks Italian. The system layout relies on that package.
find_program(CARTUVIA_QTPATHS NAMES qtpaths6 qtpaths HINTS /usr/lib/qt6/bin)
if(CARTUVIA_QTPATHS)
  execute_process(COMMAND ${CARTUVIA_QTPATHS} --query QT_INSTALL_TRANSLATIONS
                  OUTPUT_VARIABLE CARTUVIA_QT_TRANSLATIONS OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
find_file(CARTUVIA_QT_CATALOGUE qtbase_it.qm
          HINTS ${CARTUVIA_QT_TRANSLATIONS} /usr/share/qt6/translations NO_DEFAULT_PATH)
if(CARTUVIA_QT_CATALOGUE)
  if(NOT CARTUVIA_SYSTEM_INSTALL)
    install(FILES ${CARTUVIA_QT_CATALOGUE} DESTINATION ${CARTUVIA_BIN_DIR}/translations)
  endif()
else()
  message(WARNING "qtbase_it.qm not found (Debian package qt6-translations-l10n): the program "
                  "folder will show Qt's dialogs in English")
endif()

if(DEFINED CARTUVIA_GUIDE_PDF)
  install(FILES ${CARTUVIA_GUIDE_PDF} DESTINATION ${CARTUVIA_DATA_DIR})
endif()
install(CODE "
  execute_process(
    COMMAND \"$<TARGET_FILE:cartuvia-initstore>\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CARTUVIA_DATA_DIR}\"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR \"The password store could not be laid down\")
  endif()
")

# The installation test runs the store tool and reads the built guide.
if(TARGET app_tst_install)
  target_compile_definitions(app_tst_install PRIVATE
    CARTUVIA_INITSTORE_PATH="$<TARGET_FILE:cartuvia-initstore>"
    CARTUVIA_GUIDE_PDF="${CARTUVIA_GUIDE_PDF}"
    CARTUVIA_CMAKE_COMMAND="${CMAKE_COMMAND}"
    CARTUVIA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(app_tst_install cartuvia-initstore guide cartuvia cartuvia-cli)
endif()
