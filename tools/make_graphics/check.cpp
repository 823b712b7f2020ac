// The check of check.h: sizes and margins from the colour keys, two runs of the generator against
// each other and against the committed files, and the program's own display of every pixel.
#include "check.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "display/bmp.h"
#include "display/display.h"
#include "shell/startup.h"
#include "sprite_set.h"
#include "testkit/folders.h"

namespace tavrik::graphics {
namespace {

// The first pixel of `image` that the program, started on the set, shows where the generator
// meant it to be transparent or hides where it meant it to show; empty when none. The program
// blits the sprite whole over two backgrounds in turn: a pixel is transparent exactly when both
// show through.
std::string VisibilityFault(Form1& f, const Sprite& s, const Image& image) {
  const SpriteSurface& sprite = f.*s.row->sprite;
  DisplayDevice& d = f.display;
  std::vector<int> through(image.px.size(), 0);
  for (const std::uint32_t background : {0xFF00FFu, 0x00FF00u}) {
    SDL_Surface* back = d.BackBuffer();
    SDL_FillRect(
        back, nullptr,
        SDL_MapRGB(back->format, background >> 16, (background >> 8) & 255, background & 255));
    const std::uint32_t seen = d.PixelRgb(0, 0);
    d.SpriteRect = {0, 0, sprite.Width(), sprite.Height()};
    if (d.BltFast(0, 0, sprite) != 0) return "the program does not draw it whole";
    for (int y = 0; y < image.h; ++y)
      for (int x = 0; x < image.w; ++x)
        if (d.PixelRgb(x, y) == seen) ++through[std::size_t(y) * image.w + x];
  }
  for (int y = 0; y < image.h; ++y) {
    for (int x = 0; x < image.w; ++x) {
      const bool meant = !(image.at(x, y) == s.key);
      const bool shown = through[std::size_t(y) * image.w + x] < 2;
      if (meant != shown)
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
               (meant ? "transparent" : "drawn") + " at " + std::to_string(d.BitsPerPixel()) +
               " bits per pixel";
    }
  }
  return {};
}

// Returns a description of the first fault of a sprite's size and pixels, or an empty string.
// Every visible pixel keeps a margin from its sprite's transparent colour, so that no
// conversion to 16 bits, rounding or truncating, can turn it transparent.
std::string KeyFault(const Sprite& s, const Image& img) {
  if (img.w != s.row->shipped_width || img.h != s.row->shipped_height)
    return "size " + std::to_string(img.w) + "x" + std::to_string(img.h);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const Rgb p = img.at(x, y);
      if (p == s.key) continue;
      const bool bad =
          (s.key == kBlack) ? std::max({p.r, p.g, p.b}) < 16 : std::min({p.r, p.g, p.b}) > 0xF0;
      if (bad)
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
               ") too close to the transparent colour";
    }
  }
  return {};
}

Image FromDecoded(const DecodedBitmap& b) {
  Image img(b.width, b.height);
  for (std::size_t i = 0; i < img.px.size(); ++i) {
    const std::uint32_t v = b.pixels[i];
    img.px[i] = {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  }
  return img;
}

}  // namespace

int Check(const std::string& dir) {
  const std::vector<Sprite> a = DrawAll(), b = DrawAll();
  int faults = 0;
  auto fault = [&](const std::string& what, const std::string& why) {
    std::printf("%s: %s\n", what.c_str(), why.c_str());
    ++faults;
  };
  std::vector<Image> committed(a.size());
  std::size_t decoded_files = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Sprite& s = a[i];
    if (EncodeBmp(s.image) != EncodeBmp(b[i].image)) fault(s.name, "two runs differ");
    if (const std::string f = KeyFault(s, s.image); !f.empty())
      fault(s.name + std::string(" (generated)"), f);
    // Read as the program reads it.
    DecodedBitmap decoded;
    std::string error;
    const std::string path = dir + "/" + s.name;
    if (!LoadBmpFile(path, decoded, error)) {
      fault(s.name, error);
      continue;
    }
    committed[i] = FromDecoded(decoded);
    ++decoded_files;
    if (const std::string f = KeyFault(s, committed[i]); !f.empty()) {
      fault(s.name, f);
    } else if (committed[i].px != s.image.px) {
      std::printf("%s: differs from a fresh run%s\n", s.name,
                  s.lettered ? " (letters may differ with the FreeType release)" : "");
      if (!s.lettered) ++faults;
    }
  }
  if (decoded_files == a.size()) {
    // The program started on the committed set: every pixel shows or hides as drawn, at both
    // depths.
    const testkit::StartFolder folder;
    std::filesystem::create_directory(folder.graphics());
    for (const Sprite& s : a)
      std::filesystem::copy_file(std::filesystem::u8path(dir + "/" + s.name),
                                 folder.graphics() / std::filesystem::u8path(s.name));
    for (int depth : {32, 16}) {
      Form1 f;
      StartUp(f, folder.path().u8string(), depth, DisplayTarget::kOffscreen);
      for (std::size_t i = 0; i < a.size(); ++i)
        if (const std::string v = VisibilityFault(f, a[i], committed[i]); !v.empty())
          fault(a[i].name, v);
    }
  }
  std::printf("%s\n", faults ? "graphics check FAILED" : "graphics check passed");
  return faults ? 1 : 0;
}

}  // namespace tavrik::graphics
