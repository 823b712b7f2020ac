// Pixels, colours and images of the graphics generator: colours mixed in floating point and rounded
// once when stored, images of 8-bit pixels, planes of coverage, and the finishing of an image for
// its sprite's transparent colour.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tavrik::graphics {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Colours are mixed in floating point, 0..255 per channel, and rounded once when stored.
struct Col {
  double r = 0, g = 0, b = 0;
};

inline Col operator*(Col c, double k) {
  return {c.r * k, c.g * k, c.b * k};
}
inline Col operator+(Col a, Col b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Col Mix(Col a, Col b, double t) {
  return a * (1 - t) + b * t;
}
inline Col Hex(std::uint32_t v) {
  return {double((v >> 16) & 255), double((v >> 8) & 255), double(v & 255)};
}

inline std::uint8_t ToByte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}
inline Rgb ToRgb(Col c) {
  return {ToByte(c.r), ToByte(c.g), ToByte(c.b)};
}
inline Col ToCol(Rgb p) {
  return {double(p.r), double(p.g), double(p.b)};
}

inline double Clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}
inline double SmoothStep(double a, double b, double x) {
  const double t = Clamp01((x - a) / (b - a));
  return t * t * (3 - 2 * t);
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

struct Image {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Image() = default;
  Image(int width, int height, Rgb fill = kBlack)
      : w(width), h(height), px(std::size_t(width) * height, fill) {}
  Rgb& at(int x, int y) { return px[std::size_t(y) * w + x]; }
  const Rgb& at(int x, int y) const { return px[std::size_t(y) * w + x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  // Paints colour c over the pixel with coverage a.
  void Blend(int x, int y, Col c, double a) {
    if (!inside(x, y) || a <= 0) return;
    Rgb& p = at(x, y);
    p = ToRgb(Mix(ToCol(p), c, Clamp01(a)));
  }
};

// A plane of coverage values 0..1, the intermediate form of shapes and letters.
struct Plane {
  int w = 0, h = 0;
  std::vector<double> v;
  Plane(int width, int height) : w(width), h(height), v(std::size_t(width) * height, 0.0) {}
  double at(int x, int y) const {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0 : v[std::size_t(y) * w + x];
  }
  double& ref(int x, int y) { return v[std::size_t(y) * w + x]; }
};

// Colour keys. A 16-bit display keeps 5 or 6 bits per channel: a colour whose channels are all
// below 16 could come out as black, and one whose channels are all above 0xF0 as white, and so
// turn transparent. Every visible pixel keeps clear of its sprite's key.

// For a black key: a pixel that could come out black is black.
void FinishBlackKeyed(Image& img);
// For a white key: a pixel that `body` covers less than 0.3 is white, and no other is near it.
void FinishWhiteKeyed(Image& img, const Plane& body);

}  // namespace tavrik::graphics
