// The drawing of every sprite of the catalogue, and the files of sprite_set.h.
#include "sprite_set.h"

#include <stdexcept>
#include <string>

#include "bmp_writer/bmp_writer.h"
#include "drawings.h"
#include "letters.h"
#include "testkit/folders.h"

namespace tavrik::graphics {
namespace {

// What the generator draws for each sprite of the form: whether it has letters, and the drawing.
struct Drawing {
  // Matched against each catalogue row's sprite member to pick that row's drawing.
  SpriteSurface Form1::*sprite;
  bool lettered;
  // The FreeType library is passed for the lettered drawings; the lambdas of the unlettered ones
  // ignore it.
  Image (*draw)(FT_Library ft, int width, int height);
};

const Drawing kDrawings[] = {
    {&Form1::CursorSprite, false, [](FT_Library, int w, int h) { return DrawCursor(w, h); }},
    {&Form1::StripSprite, false, [](FT_Library, int w, int h) { return DrawStrip(w, h); }},
    {&Form1::IndicatorSprite, false, [](FT_Library, int w, int h) { return DrawIndicators(w, h); }},
    {&Form1::BallSprite, false, [](FT_Library, int w, int h) { return DrawBall(w, h); }},
    {&Form1::ButtonsSprite, true, DrawButtons},
    {&Form1::FrameSprite, false, [](FT_Library, int w, int h) { return DrawTargetFrames(w, h); }},
    {&Form1::TextSprite, true, DrawFontStrip},
};

}  // namespace

// The FreeType object outlives every draw call in the loop. If several drawings matched one row,
// the last would win. A catalogue row with no drawing throws, naming its file.
std::vector<Sprite> DrawAll() {
  FreeType ft;
  std::vector<Sprite> set;
  for (const CatalogueRow& row : kCatalogue) {
    const Drawing* drawing = nullptr;
    for (const Drawing& d : kDrawings)
      if (d.sprite == row.sprite) drawing = &d;
    if (!drawing) throw std::runtime_error(std::string("no drawing for ") + row.file);
    // Unpacks 0xRRGGBB by shifting and truncating; for example 0xFF8000 gives r 255, g 128, b 0.
    const Rgb key{std::uint8_t(row.key >> 16), std::uint8_t(row.key >> 8), std::uint8_t(row.key)};
    set.push_back({&row, row.file, key, drawing->lettered,
                   drawing->draw(ft.get(), row.shipped_width, row.shipped_height)});
  }
  return set;
}

// Packs each pixel into the same 0xRRGGBB layout as the catalogue keys and hands the words to the
// bitmap writer in image order.
std::vector<std::uint8_t> EncodeBmp(const Image& img) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(img.px.size());
  for (const Rgb& p : img.px)
    pixels.push_back(std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | std::uint32_t(p.b));
  return bmp_writer::WriteBmp(img.w, img.h, pixels);
}

// The result is exactly whether the byte write succeeded.
bool WriteBitmap(const std::filesystem::path& path, const Image& image) {
  return testkit::WriteBytes(path, bmp_writer::AsChars(EncodeBmp(image)));
}

}  // namespace tavrik::graphics
