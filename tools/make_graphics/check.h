// The graphics check: the bitmaps in a folder against a fresh run of the generator and against the
// program that shows them.
#pragma once

#include <string>

namespace tavrik::graphics {

// Checks the bitmaps in `dir`: sizes, margins from the colour keys, that they are what two
// agreeing runs of the generator draw, and that the program shows every pixel as drawn at both
// depths. Prints each fault and the verdict; returns the exit code, 0 when all is well.
int Check(const std::string& dir);

}  // namespace tavrik::graphics
