// The karvis program: the CGI engine.
#include "engine/main.h"

int main(int argc, char** argv) { return karvis_main(argc, argv); }
