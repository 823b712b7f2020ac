// Shapes of the graphics generator as distance functions (negative inside), and their painting.
// Pixel (x, y) is sampled at its centre (x + 0.5, y + 0.5), and a distance d gives the coverage
// 0.5 - d, so straight edges get one pixel of antialiasing.
#pragma once

#include <functional>
#include <vector>

#include "pixels.h"

namespace tavrik::graphics {

constexpr double kPi = 3.14159265358979323846;

using Sdf = std::function<double(double, double)>;

double Coverage(double d);

// A box centred on (cx, cy) with half-sides hx and hy and corners rounded to radius r.
Sdf RoundBox(double cx, double cy, double hx, double hy, double r);
Sdf Circle(double cx, double cy, double r);
Sdf Ring(double cx, double cy, double r, double thickness);
// A stroke of the given width along the segment a-b, with round ends.
Sdf Capsule(double ax, double ay, double bx, double by, double width);

struct Pt {
  double x, y;
};

// Exact distance to a closed polygon, with the sign from the even-odd rule.
Sdf Polygon(std::vector<Pt> v);

Sdf Union(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);

// Paints a shape in a colour that may vary over the image.
void Paint(Image& img, const Sdf& shape, const std::function<Col(double, double)>& colour,
           double opacity = 1.0);
void Paint(Image& img, const Sdf& shape, Col colour, double opacity = 1.0);

// Paints a plane of coverage in one colour, placed at (ox, oy).
void PaintPlane(Image& img, const Plane& p, int ox, int oy, Col colour);

}  // namespace tavrik::graphics
