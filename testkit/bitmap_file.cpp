// The bitmap file of bitmap_file.h, by the bitmap writer.
#include "testkit/bitmap_file.h"

#include <vector>

#include "bmp_writer/bmp_writer.h"
#include "testkit/folders.h"

namespace tavrik::testkit {

void WriteBmp24(const std::filesystem::path& path, int width, int height,
                const std::function<std::uint32_t(int, int)>& pixel) {
  // Pixels are collected row after row from the top, with y in the outer loop, so pixel (x, y)
  // lands at index y * width + x.
  std::vector<std::uint32_t> pixels;
  // Both sides are cast to size_t before multiplying, so a large width times height is not
  // computed in int.
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(pixel(x, y));
  WriteBytes(path, bmp_writer::AsChars(bmp_writer::WriteBmp(width, height, pixels)));
}

}  // namespace tavrik::testkit
