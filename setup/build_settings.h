// Values the build sets for the setup program (CMake cache variables NORVANE_*).
#pragma once

// The sender address of the installed mail settings while the sender slot is not filled in.
#ifndef NORVANE_PLACEHOLDER_SENDER
#define NORVANE_PLACEHOLDER_SENDER "webmaster@localhost"
#endif
// The label of the retired sample application whose icon an upgrade drops.
#ifndef NORVANE_RETIRED_ICON
#define NORVANE_RETIRED_ICON "Guest Book"
#endif
