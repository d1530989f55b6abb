# The portable program folder: the program, the user's guide and, for a new installation
# only, the password store holding the enciphered initial password. In the system layout the
# same guide and store go to share/cartuvia/, from where the program copies the store into a
# folder that has none.
add_executable(cartuvia-initstore src/app/tools/InitStore.cpp)
target_link_libraries(cartuvia-initstore PRIVATE cartuvia_core)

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
    CARTUVIA_GUIDE_PDF="${CARTUVIA_GUIDE_PDF}")
  add_dependencies(app_tst_install cartuvia-initstore guide)
endif()
