// A bitmap file made from a function of its pixels, for the tests' small sprites of known colours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tavrik::testkit {

// A 24-bit bottom-up file at `path`; `pixel(x, y)` gives 0xRRGGBB, y from the top.
void WriteBmp24(const std::filesystem::path& path, int width, int height,
                const std::function<std::uint32_t(int, int)>& pixel);

}  // namespace tavrik::testkit
