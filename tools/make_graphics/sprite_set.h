// The generator's set: every bitmap of the program's sprite catalogue, drawn at the size the
// catalogue gives it, and its file as it ships: 24 bits per pixel, uncompressed, rows bottom-up,
// each padded to 4 bytes, as the bitmap writer makes them with its default options.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "pixels.h"
#include "shell/sprite_catalogue.h"

namespace tavrik::graphics {

// One file of the program's sprite catalogue as the generator draws it.
struct Sprite {
  // The program's own: file name, form sprite, transparent colour, the shipped size.
  const CatalogueRow* row;
  const char* name;  // row->file
  Rgb key;
  // Letters depend on the FreeType release that rendered them; a difference there against the
  // committed file is reported but not counted as a fault.
  bool lettered;
  Image image;
};

// The program's catalogue, each file drawn, in the catalogue's order.
std::vector<Sprite> DrawAll();

std::vector<std::uint8_t> EncodeBmp(const Image& img);

// `image` as the whole of the bitmap file at `path`; false when it cannot be written.
bool WriteBitmap(const std::filesystem::path& path, const Image& image);

}  // namespace tavrik::graphics
