// The fonts and halos of letters.h, through FreeType.
#include "letters.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavrik::graphics {

// The library is started once per object and freed in the destructor; copying is deleted so
// FT_Done_FreeType runs only once.
FreeType::FreeType() {
  if (FT_Init_FreeType(&lib_)) throw std::runtime_error("FreeType failed to start");
}

FreeType::~FreeType() {
  FT_Done_FreeType(lib_);
}

Font::Font(FT_Library lib, const char* path, int pixels, FT_Int32 load_flags) : flags_(load_flags) {
  if (FT_New_Face(lib, path, 0, &face_)) throw std::runtime_error(std::string("no font ") + path);
  FT_Set_Pixel_Sizes(face_, 0, pixels);
}

Font::~Font() {
  FT_Done_Face(face_);
}

double Font::Advance(char32_t c) {
  Load(c);
  // FreeType gives the advance in 1/64 pixel, so 1024 becomes 16 pixels.
  return face_->glyph->advance.x / 64.0;
}

double Font::Width(const std::u32string& s) {
  double w = 0;
  for (char32_t c : s) w += Advance(c);
  return w;
}

void Font::Draw(Plane& p, char32_t c, double pen_x, int baseline) {
  Load(c);
  FT_GlyphSlot g = face_->glyph;
  const double ix = std::floor(pen_x);
  // The integer part of pen_x moves the bitmap, and only the fraction is applied to the outline,
  // in 1/64 pixel, before rendering: pen_x 3.25 gives ix 3 and a shift of 16.
  FT_Outline_Translate(&g->outline, FT_Pos(std::lround((pen_x - ix) * 64)), 0);
  if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL)) throw std::runtime_error("render failed");
  const FT_Bitmap& bm = g->bitmap;
  const int left = int(ix) + g->bitmap_left, top = baseline - g->bitmap_top;
  for (unsigned row = 0; row < bm.rows; ++row) {
    for (unsigned col = 0; col < bm.width; ++col) {
      const int x = left + int(col), y = top + int(row);
      if (x < 0 || y < 0 || x >= p.w || y >= p.h) continue;
      const double a = bm.buffer[row * bm.pitch + col] / 255.0;
      // Taking the maximum rather than the sum keeps coverage at most 1 where letters overlap.
      p.ref(x, y) = std::max(p.ref(x, y), a);
    }
  }
}

void Font::DrawString(Plane& p, const std::u32string& s, double pen_x, int baseline) {
  for (char32_t c : s) {
    Draw(p, c, pen_x, baseline);
    // The pen moves by the unrounded advance, so fractions carry from letter to letter.
    pen_x += Advance(c);
  }
}

void Font::Load(char32_t c) {
  if (FT_Load_Char(face_, c, flags_)) throw std::runtime_error("glyph missing");
}

Plane Halo(const Plane& ink) {
  Plane out(ink.w, ink.h);
  for (int y = 0; y < ink.h; ++y) {
    for (int x = 0; x < ink.w; ++x) {
      double m = ink.at(x, y);
      // Diagonal neighbours count at 0.6, which rounds the halo's corners; neighbours outside the
      // plane read as 0.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          m = std::max(m, ink.at(x + dx, y + dy) * ((dx && dy) ? 0.6 : 1.0));
      out.ref(x, y) = m;
    }
  }
  return out;
}

}  // namespace tavrik::graphics
