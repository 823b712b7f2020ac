// Letters of the graphics generator: FreeType started once, a font at a pixel size whose letters
// are added to a plane of coverage at fractional pen positions, and a letter's dark halo.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "pixels.h"

namespace tavrik::graphics {

constexpr const char* kMonoBoldFont = TAVRIK_FONT_DIR "/DejaVuSansMono-Bold.ttf";
constexpr const char* kSansBoldFont = TAVRIK_FONT_DIR "/DejaVuSans-Bold.ttf";

class FreeType {
 public:
  FreeType();
  ~FreeType();
  FreeType(const FreeType&) = delete;
  FreeType& operator=(const FreeType&) = delete;
  FT_Library get() const { return lib_; }

 private:
  FT_Library lib_ = nullptr;
};

class Font {
 public:
  Font(FT_Library lib, const char* path, int pixels, FT_Int32 load_flags);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  double Advance(char32_t c);
  double Width(const std::u32string& s);
  // Adds the letter to the plane with its origin at (pen_x, baseline); pen_x may be fractional.
  void Draw(Plane& p, char32_t c, double pen_x, int baseline);
  void DrawString(Plane& p, const std::u32string& s, double pen_x, int baseline);

 private:
  void Load(char32_t c);
  FT_Face face_ = nullptr;
  FT_Int32 flags_;
};

// A one-pixel halo around a letter, used as its dark outline.
Plane Halo(const Plane& ink);

}  // namespace tavrik::graphics
