// The five drawings of shapes alone: the ball, the target frames, the strip, the indicators and
// the pointer.
#include <algorithm>
#include <cmath>

#include "drawings.h"
#include "shapes.h"

namespace tavrik::graphics {

// Шарик.bmp: a 40 x 40 glossy red-orange ball lit from the upper left.

Image DrawBall(int width, int height) {
  Image img(width, height);
  const double cx = width / 2.0, cy = height / 2.0, radius = std::min(cx, cy) - 0.7;
  const double lx = -0.48, ly = -0.62, lz = 0.62;  // towards the light
  const double ln = std::sqrt(lx * lx + ly * ly + lz * lz);
  const double hx = lx / ln, hy = ly / ln, hz = lz / ln + 1;  // half-way vector to the eye
  const double hn = std::sqrt(hx * hx + hy * hy + hz * hz);
  const Col base = Hex(0xF0501C), deep = Hex(0x7A1404), glint = Hex(0xFFF4E6),
            bounce = Hex(0xFF9040);
  constexpr int kSub = 4;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      Col sum;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const double dx = (x + (sx + 0.5) / kSub - cx) / radius;
          const double dy = (y + (sy + 0.5) / kSub - cy) / radius;
          const double r2 = dx * dx + dy * dy;
          if (r2 > 1) continue;
          const double nz = std::sqrt(1 - r2);
          const double diffuse = std::max(0.0, (dx * lx + dy * ly + nz * lz) / ln);
          const double specular = std::pow(std::max(0.0, (dx * hx + dy * hy + nz * hz) / hn), 60);
          const double sheen = std::pow(std::max(0.0, (dx * hx + dy * hy + nz * hz) / hn), 6);
          // Light thrown back from below right, so the dark side still reads as round.
          const double back = std::max(0.0, dx * 0.55 + dy * 0.75 + nz * 0.2) * (1 - nz);
          Col c = Mix(deep, base, std::pow(diffuse, 0.8)) * (0.35 + 0.75 * diffuse);
          c = c + bounce * (0.35 * back) + glint * (0.18 * sheen) + glint * (0.95 * specular);
          sum = sum + Col{std::min(c.r, 255.0), std::min(c.g, 255.0), std::min(c.b, 255.0)};
        }
      }
      img.at(x, y) = ToRgb(sum * (1.0 / (kSub * kSub)));
    }
  }
  FinishBlackKeyed(img);
  return img;
}

// Рамка.bmp: two cells of 64 x 64, the target frame with its key released and held. The ball
// passes 12 pixels below the frame's top edge, so the opening stays wide and dark; the held
// frame is set apart by colour, weight, a glow and corner marks, not by anything in the middle.

namespace {

void DrawTargetFrameCell(Image& img, int ox, bool held) {
  const int cell_w = img.w / 2, cell_h = img.h;
  const double hw = cell_w / 2.0, hh = cell_h / 2.0, cx = ox + hw, cy = hh;
  const double thick = held ? 5 : 3;
  Sdf outer = RoundBox(cx, cy, hw - 0.5, hh - 0.5, 5);
  Sdf inner = RoundBox(cx, cy, hw - 0.5 - thick, hh - 0.5 - thick, 2);
  Sdf border = Subtract(outer, inner);
  if (!held) {
    Paint(img, border,
          [&](double, double y) { return Mix(Hex(0xA6D8F2), Hex(0x5C98C4), y / cell_h); });
    return;
  }
  // Held: a glow fading inwards from a thicker, bright border, and marks in the corners.
  for (int y = 0; y < cell_h; ++y) {
    for (int x = ox; x < ox + cell_w; ++x) {
      const double d = inner(x + 0.5, y + 0.5);
      if (d < 0) img.Blend(x, y, Hex(0x30C060), 0.45 * std::exp(d / 2.2));
    }
  }
  Paint(img, border,
        [&](double, double y) { return Mix(Hex(0xA8FFB8), Hex(0x38D868), y / cell_h); });
  // The marks keep to the corners of the ball's path, clear of the strips crossing the top.
  const double len = 7;
  for (int sx = -1; sx <= 1; sx += 2) {
    for (int sy = -1; sy <= 1; sy += 2) {
      const double px = cx + sx * (hw - 10), py = cy + sy * (hh - 16);
      Sdf mark =
          Union(Capsule(px, py, px - sx * len, py, 2.6), Capsule(px, py, px, py - sy * len, 2.6));
      Paint(img, mark, Hex(0xD8FFE0));
    }
  }
}

}  // namespace

Image DrawTargetFrames(int width, int height) {
  Image img(width, height);
  DrawTargetFrameCell(img, 0, false);
  DrawTargetFrameCell(img, width / 2, true);
  FinishBlackKeyed(img);
  return img;
}

// Полоска.bmp: 800 x 4, white is transparent: a railway track seen from above, two rails (the
// top and bottom rows) with sleepers between them. The program draws it over the frames and the
// ball: stacked four high across the screen at the frames' top edge (two copies above it, two
// over the frames), plus two copies cut short to the gap between the frames, one at that edge and
// one just below the middle of the ball's path. That last one is the track the ball runs along
// from frame to frame; the stack reads as the track bed above it, with the frames standing in it.
//
// The short copies start at the left frame's right edge, x 252, and show the strip's left part;
// the sleepers repeat every 12 pixels, which divides 252, so those of the short copy at the
// frames' edge stand in line with those of the full copies above and below it, and the track
// between the frames begins and ends alike (two pixels of bare rail, then a sleeper). The rails
// are dimmer than the frames, which are what the subject aims at.

namespace {

constexpr int kSleeperPitch = 12, kSleeperFirst = 2, kSleeperWidth = 3;

}  // namespace

Image DrawStrip(int width, int height) {
  Image img(width, height, kWhite);
  for (int x = 0; x < img.w; ++x) {
    img.at(x, 0) = ToRgb(Hex(0xB4C2D4));          // the far rail, lit
    img.at(x, img.h - 1) = ToRgb(Hex(0x8394AC));  // the near rail
    if ((x - kSleeperFirst) % kSleeperPitch < kSleeperWidth && x >= kSleeperFirst) {
      img.at(x, 1) = ToRgb(Hex(0x5E6C82));
      img.at(x, 2) = ToRgb(Hex(0x4C586C));
    }
  }
  return img;
}

// Индикатор.bmp: four cells of 100 x 400: left cover, left fill, right cover, right fill. The
// program cuts the fill from the bottom, 10 pixels per hit, and lays the cover over it, so the
// fill is a stack of forty lit segments and the cover is an outline with a scale.

namespace {

constexpr int kSegment = 10;
constexpr int kLabelZone = 40;  // the rows under the percentage, the top tenth of the scale

void DrawIndicatorCover(Image& img, int ox, Col rim_top, Col rim_bottom) {
  const int cell_w = img.w / 4, cell_h = img.h;
  const double cx = ox + cell_w / 2.0, cy = cell_h / 2.0;
  Sdf border = Subtract(RoundBox(cx, cy, cell_w / 2.0 - 0.5, cell_h / 2.0 - 0.5, 14),
                        RoundBox(cx, cy, cell_w / 2.0 - 3.5, cell_h / 2.0 - 3.5, 11));
  Paint(img, border, [&](double, double y) { return Mix(rim_top, rim_bottom, y / cell_h); });
  // A tick every tenth of the scale, in the gaps between segments; the half mark is longer. The
  // top one is a line across, under the percentage.
  for (int k = 2; k < 10; ++k) {
    const double y = k * 40.0, len = (k == 5) ? 14 : 8;
    Sdf ticks = Union(Capsule(ox + 4, y, ox + 4 + len, y, 2),
                      Capsule(ox + cell_w - 4, y, ox + cell_w - 4 - len, y, 2));
    Paint(img, ticks, Mix(rim_top, rim_bottom, y / cell_h));
  }
  Paint(img, Capsule(ox + 4, kLabelZone, ox + cell_w - 4, kLabelZone, 2), rim_top, 0.75);
}

void DrawIndicatorFill(Image& img, int ox, Col low, Col high) {
  const int cell_w = img.w / 4, cell_h = img.h;
  const double cx = ox + cell_w / 2.0, cy = cell_h / 2.0;
  Sdf tube = RoundBox(cx, cy, cell_w / 2.0 - 7, cell_h / 2.0 - 4, 9);
  for (int y = 0; y < cell_h; ++y) {
    // Rows 2..8 of each 10-row slot are lit: the cut at a multiple of 10 falls in a gap.
    const int r = y % kSegment;
    if (r < 2 || r > 8) continue;
    const double t = 1.0 - (y / kSegment + 0.5) / (cell_h / kSegment);  // 0 bottom, 1 top
    const Col hue = Mix(low, high, t);
    // Dimmer under the percentage, so the figures stay readable when the fill reaches the top.
    const double edge = ((r == 2 || r == 8) ? 0.82 : 1.0) * (y < kLabelZone ? 0.5 : 1.0);
    for (int x = ox; x < ox + cell_w; ++x) {
      const double a = Coverage(tube(x + 0.5, y + 0.5));
      if (a <= 0) continue;
      // Shaded like a glass tube: brighter towards the middle, a highlight left of centre.
      const double u = (x + 0.5 - cx) / (cell_w / 2.0 - 7);
      const double shade = 0.55 + 0.45 * std::sqrt(std::max(0.0, 1 - u * u));
      const double gloss = 0.35 * std::exp(-std::pow((u + 0.45) / 0.16, 2));
      img.Blend(x, y, hue * (shade * edge) + Hex(0xFFFFFF) * gloss, a);
    }
  }
}

}  // namespace

Image DrawIndicators(int width, int height) {
  Image img(width, height);
  const int cell_w = width / 4;
  DrawIndicatorCover(img, 0, Hex(0x9CCCE8), Hex(0x5A8CB4));
  DrawIndicatorFill(img, cell_w, Hex(0x18A058), Hex(0x58E8A0));
  DrawIndicatorCover(img, 2 * cell_w, Hex(0x9CCCE8), Hex(0x5A8CB4));
  DrawIndicatorFill(img, 3 * cell_w, Hex(0x1C68D0), Hex(0x68B8FF));
  FinishBlackKeyed(img);
  return img;
}

// Курсор.bmp: an arrow pointer, white with a dark outline; the tip is the top-left pixel, the
// point the program places at the mouse position.

Image DrawCursor(int width, int height) {
  Image img(width, height);
  Sdf arrow = Polygon(
      {{0.5, 0.5}, {0.5, 22.8}, {5.6, 18.0}, {9.6, 26.6}, {13.4, 25.0}, {9.5, 16.6}, {16.4, 16.6}});
  constexpr int kSub = 4;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      double body = 0, fill = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const double d = arrow(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub);
          body += d < 0.7;
          fill += d < -0.8;
        }
      }
      body /= kSub * kSub;
      fill /= kSub * kSub;
      const Col outline = Hex(0x202020);
      img.at(x, y) = ToRgb(outline * (body - fill) + Hex(0xFFFFFF) * fill);
    }
  }
  img.at(0, 0) = ToRgb(Hex(0x202020));  // the hot spot is always drawn
  FinishBlackKeyed(img);
  return img;
}

}  // namespace tavrik::graphics
