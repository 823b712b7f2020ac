// The colour keys' finishing of pixels.h.
#include "pixels.h"

namespace tavrik::graphics {

void FinishBlackKeyed(Image& img) {
  for (Rgb& p : img.px)
    if (std::max({p.r, p.g, p.b}) < 16) p = kBlack;
}

void FinishWhiteKeyed(Image& img, const Plane& body) {
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      Rgb& p = img.at(x, y);
      // The fringe of a shape fades towards the black screen it is drawn on; a faint fringe is
      // left out rather than drawn as a nearly black speck.
      if (body.at(x, y) < 0.3) {
        p = kWhite;
        continue;
      }
      if (std::min({p.r, p.g, p.b}) > 0xF0) p.b = 0xF0;
    }
  }
}

}  // namespace tavrik::graphics
