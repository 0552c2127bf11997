// Server-side image maps: a link to a map file runs the page that the clicked area names.
#pragma once

#include <string>
#include <string_view>

struct Files;
struct Settings;

// One area of a map line: a rectangle's left, top, right and bottom, or a circle's centre and
// radius (x2).
struct MapArea {
  long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Coordinates lie within +-1,000,000,000 (the map reader keeps them there).

// 0 when (x, y) lies in the rectangle, edges included; else the squared distance from its centre.
long long checkrect(const MapArea& area, long x, long y);
// 1 when (x, y) lies strictly inside the circle, else 0.
int checkcirc(const MapArea& area, long x, long y);

// The target that the map file (a physical name) gives for (x, y), made absolute; empty when no
// area applies. Fatal when the file cannot be opened or a line is no rectangle or circle.
std::string ismap(const Settings& settings, long x, long y, const std::string& ifile, std::string_view scriptname);

// The image-map branch of a run: the page that the map file (a script name) names for the click
// in QUERY_STRING ("x,y").
std::string ImageMapPage(Settings& settings, Files& files, const std::string& mapname);
