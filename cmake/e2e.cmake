# End-to-end tests (tests/e2e): the installed engine behind lighttpd on 127.0.0.1, driven with
# curl and with headless Chromium. Each test class of a tests/e2e/test_*.py module is one ctest
# test, run against the engine of this build.
if(KARVIS_TESTS)
  enable_testing()
  file(GLOB E2E_MODULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
  foreach(module_file ${E2E_MODULES})
    get_filename_component(module ${module_file} NAME_WE)
    # Every class named ...Test is a test, unless another class of the module derives from it
    # (a shared base such as a set-up of pages).
    file(STRINGS ${module_file} class_lines REGEX "^class [A-Za-z0-9_]+\\([A-Za-z0-9_.]+\\):")
    set(bases "")
    foreach(line ${class_lines})
      string(REGEX REPLACE "^class [A-Za-z0-9_]+\\(([A-Za-z0-9_.]+)\\).*" "\\1" base ${line})
      list(APPEND bases ${base})
    endforeach()
    foreach(line ${class_lines})
      string(REGEX REPLACE "^class ([A-Za-z0-9_]+)\\(.*" "\\1" class ${line})
      if(NOT class MATCHES "Test$" OR class IN_LIST bases)
        continue()
      endif()
      add_test(NAME e2e/${module}.${class}
               COMMAND python3 -m unittest -v ${module}.${class}
               WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/e2e)
      set_tests_properties(e2e/${module}.${class} PROPERTIES
        ENVIRONMENT "KARVIS_BUILD_DIR=$<TARGET_FILE_DIR:karvis>;KARVIS_SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1"
        LABELS e2e)
    endforeach()
  endforeach()
endif()
