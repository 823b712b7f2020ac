// The layouts of shipped_layout.h.
#include "testkit/shipped_layout.h"

#include "engine/geometry.h"

namespace tavrik::testkit {

// Only the centre and the ball and frame sizes are set here; PlaceTrack derives the rest from
// them, so these must be set before it is called.
void UseShippedLayout(SessionState& s) {
  s.CenterX = 400;
  s.CenterY = 300;
  s.BallWidth = s.BallHeight = 40;
  s.FrameCellWidth = 64;
  s.FrameHeight = 64;
  PlaceTrack(s);
}

// PlaceTrack is not called here: the frame positions are set by hand, as the input tests expect.
void UseSmallFrames(SessionState& s) {
  s.CenterX = 400;
  s.CenterY = 300;
  s.FrameCellWidth = 50;
  s.FrameHeight = 50;
  s.BallHeight = s.BallWidth = 20;
  s.LeftFrameX = 100;
  s.RightFrameX = 700;
}

}  // namespace tavrik::testkit
