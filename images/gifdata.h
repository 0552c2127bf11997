// GIFData: a GIF image held in a Data value of type 1.
#pragma once

struct GIFData {};
