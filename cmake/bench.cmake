# Measurement programs of bench/, built only when asked for (bench/*.sh name their targets).
add_executable(gif_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/gif_bench_main.cpp)
target_link_libraries(gif_bench PRIVATE karvis_engine)
