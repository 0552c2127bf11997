# karvis-patch: patches the CGI directory into a copy of the engine, as the installer does.
set(KARVIS_PATCH_SOURCES ${CMAKE_SOURCE_DIR}/engine/patch_slot_main.cpp)
