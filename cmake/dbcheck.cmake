# dbcheck: the database checker the tests run after every database they make.
add_executable(dbcheck ${CMAKE_SOURCE_DIR}/database/dbcheck_main.cpp)
target_link_libraries(dbcheck PRIVATE karvis_engine)
