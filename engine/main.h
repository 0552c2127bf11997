// Entry of the engine program.
#pragma once

int karvis_main(int argc, char** argv);
