# GCC 12 reports false -Wrestrict errors for std::string insertions at -O2 and above (GCC bug
# 105329, fixed in GCC 13); without this the release build fails under -Werror.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
