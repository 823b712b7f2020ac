// The layout that start-up gives the session on the shipped bitmaps, for tests that play levels
// without a display: the centre of the 800 by 600 screen, the 40 by 40 ball, the frames' 64 by 64
// cells and the track radius that follows from them (180). And a smaller one for the input tests.
#pragma once

#include "engine/session_state.h"

namespace tavrik::testkit {

void UseShippedLayout(SessionState& s);

// A small layout for the input tests, which place the ball by hand: frames 50 by 50 at x 100..150
// and 650..700 about the centre line y = 300 of an 800-wide screen, a ball of 20 by 20.
void UseSmallFrames(SessionState& s);

}  // namespace tavrik::testkit
