// The sprite catalogue: the seven bitmaps of the program's "Графика" folder, each with the
// sprite of the form it becomes, its transparent colour, the size of the bitmap that ships with
// the program, and how its measured height and width become the sizes the frames are cut by.
// Start-up loads the sprites from it; the graphics generator (tools/make_graphics) draws the same
// seven files at the shipped sizes and checks them.
#pragma once

#include <array>
#include <cstdint>

#include "shell/form.h"

namespace tavrik {

struct CatalogueRow {
  const char* file;
  SpriteSurface Form1::*sprite;
  std::uint32_t key;
  // An examiner's bitmap may have another size: start-up measures the file it finds.
  int shipped_width, shipped_height;
  void (*store)(SessionState& s, Single height, Single width);
};

constexpr int kCatalogueSize = 7;

// In the order start-up loads them: pointer, strip, indicators, ball, buttons, frames, font.
extern const std::array<CatalogueRow, kCatalogueSize> kCatalogue;

}  // namespace tavrik
