// The distance functions and the painting of shapes.h.
#include "shapes.h"

#include <algorithm>
#include <cmath>

namespace tavrik::graphics {

// Clamps 0.5 - d to [0, 1]. A centre 0.5 inside the edge (d = -0.5) is fully covered, one on the
// edge gets 0.5, and one 0.5 outside gets nothing.
double Coverage(double d) {
  return Clamp01(0.5 - d);
}

// Measures the distance to a box shrunk by r on every side, then subtracts r, which rounds the
// corners. The min(max(qx, qy), 0) term gives the negative depth inside. For example, with hx = hy
// = 10 and r = 2, the centre gives qx = qy = -8 and returns -10.
Sdf RoundBox(double cx, double cy, double hx, double hy, double r) {
  return [=](double x, double y) {
    const double qx = std::fabs(x - cx) - (hx - r);
    const double qy = std::fabs(y - cy) - (hy - r);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - r;
  };
}

Sdf Circle(double cx, double cy, double r) {
  return [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; };
}

// Negative only within thickness / 2 of the circle, on either side of it.
Sdf Ring(double cx, double cy, double r, double thickness) {
  return
      [=](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - thickness / 2; };
}

// The projection t is clamped to [0, 1], so points past either end measure to that end point,
// which makes the caps round.
Sdf Capsule(double ax, double ay, double bx, double by, double width) {
  return [=](double x, double y) {
    const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const double t = Clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
    return std::hypot(px - dx * t, py - dy * t) - width / 2;
  };
}

// The magnitude is the least distance to any edge. Starting j at the last vertex makes the first
// edge close the polygon.
Sdf Polygon(std::vector<Pt> v) {
  return [v](double x, double y) {
    double best = 1e9;
    bool in = false;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
      const Pt a = v[j], b = v[i];
      const double ex = b.x - a.x, ey = b.y - a.y, wx = x - a.x, wy = y - a.y;
      const double t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
      best = std::min(best, std::hypot(wx - ex * t, wy - ey * t));
      // Counts crossings of the ray from (x, y) towards +x. The half-open test on y counts a
      // shared vertex once and keeps ey nonzero in the division.
      if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * ex / ey) in = !in;
    }
    return in ? -best : best;
  };
}

Sdf Union(Sdf a, Sdf b) {
  return [=](double x, double y) { return std::min(a(x, y), b(x, y)); };
}
// Inside a and outside b; the target frames use it to cut the inner box out of the outer one.
Sdf Subtract(Sdf a, Sdf b) {
  return [=](double x, double y) { return std::max(a(x, y), -b(x, y)); };
}

// Opacity scales the coverage, and the colour function is only called where the blend weight is
// above zero.
void Paint(Image& img, const Sdf& shape, const std::function<Col(double, double)>& colour,
           double opacity) {
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      const double a = Coverage(shape(cx, cy)) * opacity;
      if (a > 0) img.Blend(x, y, colour(cx, cy), a);
    }
  }
}
void Paint(Image& img, const Sdf& shape, Col colour, double opacity) {
  Paint(
      img, shape, [colour](double, double) { return colour; }, opacity);
}

// Each plane value is used directly as the blend weight at (ox + x, oy + y).
void PaintPlane(Image& img, const Plane& p, int ox, int oy, Col colour) {
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) img.Blend(ox + x, oy + y, colour, p.at(x, y));
}

}  // namespace tavrik::graphics
