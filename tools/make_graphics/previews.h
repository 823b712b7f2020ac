// The previews: every screen as the program composes it from a set of bitmaps, to look at before
// committing them.
#pragma once

#include <string>
#include <vector>

#include "sprite_set.h"

namespace tavrik::graphics {

// Composes every screen as the program at 32 and at 16 bits per pixel shows it, from the set as
// it stands in memory, and writes them as preview-<screen>[-16].bmp into `dir`.
void WritePreviews(const std::vector<Sprite>& set, const std::string& dir);

}  // namespace tavrik::graphics
