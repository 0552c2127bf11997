# The engine starts once per request. Linked statically (as a position-independent executable, so its addresses stay randomised) it does not load the C++ runtime at
# every start, which is most of a short request's time (see bench/cgi.sh). Sanitizer builds stay
# dynamic, as the sanitizers need. glibc's name look-up still loads its NSS modules at run time,
# so the program runs on a machine with the glibc it was built against (the linker says so).
# Its relative relocations are packed (RELR): the start-up applies them in a fraction of the
# instructions one entry each takes.
if(NOT KARVIS_SANITIZE)
  cmake_language(DEFER CALL target_link_options karvis PRIVATE -static-pie -Wl,-z,pack-relative-relocs)
endif()
