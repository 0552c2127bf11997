// Geometry helpers that relate angles to boxes, for pages that draw arcs and pies. Angles are
// degrees, 0 at the top, growing clockwise; boxes are two corners in any order. They need no
// GIF and answer "FALSE" when an argument fails its converter.
#pragma once

#include "core/data.h"

// The angle of point (px, py) seen from the box centre, from 0 up to 360.
Data* PointToAngle(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* px, const Data* py);
// A one-row table (x, y): where the ray from the box centre at angle a meets the box edge.
Data* AngleToPoint(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* a);
// A one-row table (x, y): the point at angle a on the ellipse inscribed in the box.
Data* AngleToArcPoint(const Data* x1, const Data* y1, const Data* x2, const Data* y2, const Data* a);
