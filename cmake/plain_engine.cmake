# The memory cases (tests/memory) run the engine under an address-space limit (ulimit -v), under
# which a sanitizer build cannot start. A sanitizer build with the tests also makes karvis-plain:
# the same engine without the sanitizers, unoptimised and without debug information, which costs
# least to compile. Any other build runs those cases on its own karvis.
if(KARVIS_TESTS AND KARVIS_SANITIZE AND NOT KARVIS_FUZZ)
  get_directory_property(plain_options COMPILE_OPTIONS)
  list(FILTER plain_options EXCLUDE REGEX "sanitize|omit-frame-pointer")
  list(APPEND plain_options -UKARVIS_SANITIZE -g0)
  get_directory_property(plain_link_options LINK_OPTIONS)
  list(FILTER plain_link_options EXCLUDE REGEX "sanitize")
  add_library(karvis_engine_plain STATIC ${ENGINE_SOURCES} ${KARVIS_GENERATED_SOURCES})
  target_include_directories(karvis_engine_plain PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(karvis_engine_plain PUBLIC crypt)
  add_executable(karvis-plain ${CMAKE_SOURCE_DIR}/engine/karvis_main.cpp)
  target_link_libraries(karvis-plain PRIVATE karvis_engine_plain)
  foreach(target karvis_engine_plain karvis-plain)
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${plain_options})
    set_property(TARGET ${target} PROPERTY LINK_OPTIONS ${plain_link_options})
  endforeach()
endif()
