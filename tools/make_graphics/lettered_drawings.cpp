// The two drawings with letters: the font strip and the menu buttons, their letters drawn by
// FreeType from the DejaVu fonts.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "codepage/cp1251.h"
#include "drawings.h"
#include "engine/test_constants.h"
#include "letters.h"
#include "shapes.h"
#include "shell/text.h"

namespace tavrik::graphics {

namespace {

// The font strip: the advance the program draws letters by, their baseline, and light ink with a
// dark outline.
constexpr int kTextAdvance = 16;
constexpr int kTextBaseline = 27;
const Col kTextInk = Hex(0xF0F0E8);
// The outline keeps letters readable where they cross the strips or an indicator's fill.
const Col kTextHalo = Hex(0x181818);

// The buttons, normal and lit under the pointer.
struct ButtonLook {
  Col top, bottom, rim, sheen, label, label_shadow, picto;
};

const ButtonLook kButtonNormal{Hex(0x2C4C86), Hex(0x14264E), Hex(0x6E96D2), Hex(0x4A70AC),
                               Hex(0xF0F0E8), Hex(0x08122A), Hex(0x9CD0F4)};
const ButtonLook kButtonLit{Hex(0xFFCF5C), Hex(0xF0921C), Hex(0xFFF0B4), Hex(0xFFE6A0),
                            Hex(0x2A1606), Hex(0xFFE0A0), Hex(0x5A2E06)};

// The pictogram of each test, centred on (cx, cy): the ball's path, drawn in one colour.
Sdf Pictogram(int row, double cx, double cy) {
  switch (row) {
    case 0: {  // linear: a ball on a line with arrows at both ends
      Sdf line = Capsule(cx - 24, cy, cx + 24, cy, 3.4);
      Sdf left = Polygon({{cx - 33, cy}, {cx - 21, cy - 8}, {cx - 21, cy + 8}});
      Sdf right = Polygon({{cx + 33, cy}, {cx + 21, cy - 8}, {cx + 21, cy + 8}});
      return Union(Union(line, left), Union(right, Circle(cx + 5, cy, 7.5)));
    }
    case 1: {  // circular: a ring with an arrow and the ball on it
      const double r = 16;
      Sdf ring = Ring(cx, cy, r, 3.4);
      // Clockwise arrow at the top of the ring, pointing right.
      Sdf arrow = Polygon({{cx + 9, cy - r}, {cx - 2, cy - r - 8}, {cx - 2, cy - r + 8}});
      const double a = 2.3;  // the ball, below right
      Sdf ball = Circle(cx + r * std::sin(a), cy - r * std::cos(a), 7.5);
      return Union(Subtract(ring, Circle(cx - 6, cy - r, 4.5)), Union(arrow, ball));
    }
    default: {  // flash: two bursts, left and right
      Sdf all = Union(Circle(cx - 17, cy, 6.5), Circle(cx + 17, cy, 6.5));
      for (int side = -1; side <= 1; side += 2) {
        const double bx = cx + side * 17;
        for (int k = 0; k < 8; ++k) {
          const double t = k * kPi / 4 + kPi / 8;
          all = Union(all, Capsule(bx + 9.5 * std::cos(t), cy + 9.5 * std::sin(t),
                                   bx + 14 * std::cos(t), cy + 14 * std::sin(t), 2.4));
        }
      }
      return all;
    }
  }
}

}  // namespace

// Текст.bmp: 6 x 8 cells (40 x 36 in the shipped size), two glyphs per cell. Which character goes
// where is the program's text renderer's to say (GlyphPlaceOf, GlyphRect); every Windows-1251 code
// that it gives a glyph of its own is drawn there. The program draws consecutive characters 16
// pixels apart, so each glyph keeps to the left 16 pixels of its 20-pixel half, and all sit on one
// baseline.
Image DrawFontStrip(FT_Library lib, int width, int height) {
  Font font(lib, kMonoBoldFont, 24, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT);
  const int cell_w = width / 6, cell_h = height / 8, glyph_w = cell_w / 2;
  Image img(width, height);
  std::vector<bool> taken(6 * 8 * 2, false);
  for (int code = 0; code < 256; ++code) {
    const GlyphPlace place = GlyphPlaceOf(static_cast<unsigned char>(code));
    if (place.half == kHalfOfCharacterBefore || place.cell < 1 || place.cell > 48) continue;
    const std::size_t slot = std::size_t(place.cell - 1) * 2 + std::size_t(place.half);
    if (taken[slot]) throw std::runtime_error("two characters share a glyph of the font strip");
    taken[slot] = true;
    const Rect r = GlyphRect(place.cell, place.half, cell_w, cell_h);
    if (r.Right - r.Left != glyph_w || r.Bottom - r.Top != cell_h)
      throw std::runtime_error("the font strip's glyphs are not " + std::to_string(glyph_w) +
                               " x " + std::to_string(cell_h));
    const char32_t c = CodepointFromCp1251(static_cast<unsigned char>(code));
    Plane ink(glyph_w, cell_h);
    // Centred on the middle of the 16-pixel advance, as the monospaced design intends.
    font.Draw(ink, c, kTextAdvance / 2.0 - font.Advance(c) / 2.0, kTextBaseline);
    const Plane halo = Halo(ink);
    for (int y = 0; y < ink.h; ++y) {
      for (int x = 0; x < ink.w; ++x) {
        const double a = ink.at(x, y), o = std::max(a, halo.at(x, y));
        const Rgb p = ToRgb(kTextInk * a + kTextHalo * (o - a));
        // The next character is drawn over this one's last four columns.
        if (x >= kTextAdvance && std::max({p.r, p.g, p.b}) >= 16)
          throw std::runtime_error("a glyph is wider than the advance");
        img.at(r.Left + x, r.Top + y) = p;
      }
    }
  }
  FinishBlackKeyed(img);
  return img;
}

// A UTF-8 text as the font draws it, a code point a character.
static std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += c;
    i += length;
  }
  return out;
}

// Кнопки.bmp: 2 columns (normal, lit) x 3 rows (linear, circular, flash), of 320 x 60 in the
// shipped size.
Image DrawButtons(FT_Library lib, int width, int height) {
  Font font(lib, kSansBoldFont, 27, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT);
  // Each row is the button of the kind it chooses, named as the protocol names it.
  std::u32string labels[3];
  for (int row = 0; row < 3; ++row) labels[row] = CodePoints(TestKindOfButton(row + 1)->name);
  const int button_w = width / 2, button_h = height / 3;
  Image img(width, height);
  Plane body(img.w, img.h);
  for (int row = 0; row < 3; ++row) {
    for (int lit = 0; lit < 2; ++lit) {
      const ButtonLook& look = lit ? kButtonLit : kButtonNormal;
      const int ox = lit * button_w, oy = row * button_h;
      const double cx = ox + button_w / 2.0, cy = oy + button_h / 2.0;
      Sdf outer = RoundBox(cx, cy, button_w / 2.0 - 2, button_h / 2.0 - 2, 14);
      Sdf inner = RoundBox(cx, cy, button_w / 2.0 - 4, button_h / 2.0 - 4, 12);
      for (int y = oy; y < oy + button_h; ++y)
        for (int x = ox; x < ox + button_w; ++x) body.ref(x, y) = Coverage(outer(x + .5, y + .5));
      // Everything is painted opaque first and faded by the body's coverage at the end.
      Paint(img, RoundBox(cx, cy, button_w / 2.0, button_h / 2.0, 14), look.rim);
      Paint(img, inner, [&](double, double y) {
        return Mix(look.top, look.bottom, SmoothStep(oy + 4, oy + button_h - 4, y));
      });
      // A soft sheen fading out down the upper half.
      for (int y = oy; y < oy + button_h; ++y)
        for (int x = ox; x < ox + button_w; ++x)
          img.Blend(x, y, look.sheen,
                    0.45 * (1 - SmoothStep(oy + 5, oy + 30, y + 0.5)) *
                        Coverage(inner(x + 0.5, y + 0.5) + 1));
      Paint(img, Pictogram(row, ox + 54, cy), look.picto);
      Plane text(img.w, img.h);
      const double label_w = font.Width(labels[row]);
      const double left = ox + 100 + (button_w - 100 - 16 - label_w) / 2;
      font.DrawString(text, labels[row], std::round(left), oy + 40);
      Plane shadow(img.w, img.h);
      for (int y = 1; y < img.h; ++y)
        for (int x = 1; x < img.w; ++x) shadow.ref(x, y) = text.at(x - 1, y - 1);
      PaintPlane(img, shadow, 0, 0, look.label_shadow);
      PaintPlane(img, text, 0, 0, look.label);
    }
  }
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) img.at(x, y) = ToRgb(ToCol(img.at(x, y)) * body.at(x, y));
  FinishWhiteKeyed(img, body);
  return img;
}

}  // namespace tavrik::graphics
