// make_graphics: draws the seven bitmaps that ship with the reaction tester (pointer, strip,
// indicators, ball, menu buttons, target frames, font strip) at the sizes of the program's sprite
// catalogue and writes them as 24-bit Windows bitmaps. The shapes are drawn from distance
// functions with one pixel of antialiasing; the letters come from the DejaVu fonts through
// FreeType, placed in the font strip where the program's text renderer looks for them. The output
// is deterministic, so the committed bitmaps can be checked against a fresh run.
//
// Everything else is the program's own: the previews are frames that the program composes
// offscreen after starting on the new set, and the check reads the committed bitmaps with the
// program's decoder and lets the program blit them. So a change to the program's screens shows
// in the previews at once, and nothing here has to be kept in step with it.
//
// The parts, a file each: pixels and colours (pixels.*), shapes (shapes.*), letters through
// FreeType (letters.*), the drawings with letters and of shapes alone (drawings.h,
// lettered_drawings.cpp, shape_drawings.cpp), the set and its files (sprite_set.*), the
// previews (previews.*), the check (check.*), and here the command line.
//
//   make_graphics <folder>             writes the seven bitmaps into <folder>
//   make_graphics --preview <folder>   also writes every screen as the program composes it, at
//                                      32 and at 16 bits per pixel (preview-*.bmp)
//   make_graphics --check <folder>     checks the bitmaps in <folder>: sizes, margins from the
//                                      colour keys, that they are what two agreeing runs of the
//                                      generator draw, and that the program shows every pixel
//                                      as drawn at both depths
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "check.h"
#include "previews.h"
#include "sprite_set.h"

namespace tavrik::graphics {
namespace {

int Run(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 3 && mode == "--check") return Check(argv[2]);
  const bool preview = argc == 3 && mode == "--preview";
  if (!(argc == 2 && mode.rfind("--", 0) != 0) && !preview) {
    std::fprintf(stderr, "usage: make_graphics <folder> | --preview <folder> | --check <folder>\n");
    return 2;
  }
  const std::string dir = argv[argc - 1];
  const std::vector<Sprite> set = DrawAll();
  for (const Sprite& s : set) {
    if (!WriteBitmap(std::filesystem::u8path(dir + "/" + s.name), s.image)) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), s.name);
      return 1;
    }
  }
  if (preview) WritePreviews(set, dir);
  return 0;
}

}  // namespace
}  // namespace tavrik::graphics

int main(int argc, char** argv) {
  try {
    return tavrik::graphics::Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_graphics: %s\n", e.what());
    return 1;
  }
}
