# Measurement programs of bench/ (bench/*.sh name their targets). A build with the tests builds
# them too, and runs every bench script once in its smoke mode on this build's programs (tiny
# sizes, one run, the answers checked, no time judged), so that none breaks unnoticed.
add_executable(gif_bench ${CMAKE_SOURCE_DIR}/bench/gif_bench_main.cpp)
target_link_libraries(gif_bench PRIVATE karvis_engine)
if(NOT KARVIS_TESTS)
  set_target_properties(gif_bench PROPERTIES EXCLUDE_FROM_ALL ON)
else()
  enable_testing()
  # The scripts that serve through lighttpd, which the quick test run leaves out with the other
  # end-to-end tests.
  set(BENCH_SERVED cgi load netweb sessions)
  file(GLOB BENCH_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.sh)
  foreach(script ${BENCH_SCRIPTS})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME bench/${name} COMMAND bash ${script} --smoke)
    set(labels bench)
    if(name IN_LIST BENCH_SERVED)
      list(APPEND labels e2e)
    endif()
    set_tests_properties(bench/${name} PROPERTIES LABELS "${labels}"
      ENVIRONMENT "KARVIS_BENCH_BUILD=$<TARGET_FILE_DIR:karvis>;PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()
