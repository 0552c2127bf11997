# The page-language grammar: the registry generator fills the keyword tokens and the built-in
# call-form rules into the grammar, bison turns it into the parser, and the scanner includes
# the generated keyword table.
find_package(BISON 3.5 REQUIRED)

set(KARVIS_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KARVIS_GENERATED_DIR})

add_executable(registry_gen ${CMAKE_SOURCE_DIR}/language/registry_gen_main.cpp)

set(KARVIS_REGISTRY ${CMAKE_SOURCE_DIR}/language/registry.tbl)
set(KARVIS_GRAMMAR_IN ${CMAKE_SOURCE_DIR}/language/grammar.y)
set(KARVIS_GRAMMAR_Y ${KARVIS_GENERATED_DIR}/grammar.y)
set(KARVIS_KEYWORDS_INC ${KARVIS_GENERATED_DIR}/keywords.inc)
set(KARVIS_CALLFORMS_INC ${KARVIS_GENERATED_DIR}/callforms.inc)

add_custom_command(
  OUTPUT ${KARVIS_GRAMMAR_Y} ${KARVIS_KEYWORDS_INC} ${KARVIS_CALLFORMS_INC}
  COMMAND registry_gen ${KARVIS_REGISTRY} ${KARVIS_GRAMMAR_IN} ${KARVIS_GRAMMAR_Y} ${KARVIS_KEYWORDS_INC} ${KARVIS_CALLFORMS_INC}
  DEPENDS registry_gen ${KARVIS_REGISTRY} ${KARVIS_GRAMMAR_IN}
  COMMENT "Generating the grammar and keyword table from the registry")

add_custom_command(
  OUTPUT ${KARVIS_GENERATED_DIR}/grammar.tab.cpp ${KARVIS_GENERATED_DIR}/grammar.tab.hpp
  COMMAND ${BISON_EXECUTABLE} -Wall -Werror --defines=${KARVIS_GENERATED_DIR}/grammar.tab.hpp
          -o ${KARVIS_GENERATED_DIR}/grammar.tab.cpp ${KARVIS_GRAMMAR_Y}
  DEPENDS ${KARVIS_GRAMMAR_Y}
  COMMENT "Running bison on the grammar")

set_source_files_properties(${KARVIS_GENERATED_DIR}/grammar.tab.cpp PROPERTIES
  COMPILE_OPTIONS "-Wno-unused-but-set-variable;-Wno-free-nonheap-object")

# The scanner includes the keyword table and the token numbers, the error notes the call forms.
set_source_files_properties(${CMAKE_SOURCE_DIR}/language/scanner.cpp PROPERTIES
  OBJECT_DEPENDS "${KARVIS_KEYWORDS_INC};${KARVIS_GENERATED_DIR}/grammar.tab.hpp")
set_source_files_properties(${CMAKE_SOURCE_DIR}/language/error_notes.cpp PROPERTIES
  OBJECT_DEPENDS "${KARVIS_CALLFORMS_INC}")

list(APPEND KARVIS_GENERATED_SOURCES ${KARVIS_GENERATED_DIR}/grammar.tab.cpp ${KARVIS_GENERATED_DIR}/grammar.tab.hpp)

# The built-in reference (docs/builtins.md) is made from the registry at every build; the test
# "docs/builtins" fails when a bound row has no description, a call form has no argument names
# in language/argument_names.tbl, or the checked-in copy differs.
set(KARVIS_REFERENCE_MD ${CMAKE_BINARY_DIR}/builtins.md)
set(KARVIS_ARGUMENT_NAMES ${CMAKE_SOURCE_DIR}/language/argument_names.tbl)
add_custom_command(
  OUTPUT ${KARVIS_REFERENCE_MD}
  COMMAND registry_gen --reference ${KARVIS_REGISTRY} ${KARVIS_ARGUMENT_NAMES} ${KARVIS_REFERENCE_MD}
  DEPENDS registry_gen ${KARVIS_REGISTRY} ${KARVIS_ARGUMENT_NAMES}
  COMMENT "Writing the built-in reference from the registry")
add_custom_target(builtin_reference ALL DEPENDS ${KARVIS_REFERENCE_MD})
if(KARVIS_TESTS)
  enable_testing()
  add_test(NAME docs/builtins
           COMMAND registry_gen --reference ${KARVIS_REGISTRY} ${KARVIS_ARGUMENT_NAMES} ${KARVIS_REFERENCE_MD}.check
                   ${CMAKE_SOURCE_DIR}/docs/builtins.md)
endif()
