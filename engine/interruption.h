// A level that the subject could not see or answer never counts. While a level runs, the window
// may lose the keyboard to another program (a notification, an update, the Start menu), or be
// minimised or hidden; every press from then on goes elsewhere, and the level would go on
// scoring misses for a subject who did answer. So the level stops at once: the session goes back
// to exactly where it stood before the Space that started the level's cycles (the ready screen of
// level 1, or the previous level's done screen with its figures), and the next Space runs the
// level again from its first cycle. The stopped run is kept only as an interruption, for the
// record files and the examiner's protocol; its cells, hits, frames and presses are taken back.
#pragma once

#include <cstdint>

namespace tavrik {

struct SessionState;

// What took the keyboard from the window, as the platform says it.
enum class KeyboardLoss : std::int8_t {
  kFocusLost,  // another window has the keyboard
  kMinimised,
  kHidden,
};

// One run of a level that was stopped.
struct Interruption {
  std::int8_t level = 0;  // 1..4
  KeyboardLoss cause = KeyboardLoss::kFocusLost;
  std::int16_t cycle = 0;     // the cycle on the screen when it stopped
  std::int32_t frames = 0;    // running frames of the run composed
  std::int32_t presses = 0;   // presses of a hand key the run had taken (none of them counts)
  std::int64_t lost_ns = -1;  // when the window lost the keyboard (the frames' clock)
  std::int64_t back_ns = -1;  // when it had the keyboard again; -1 until then
};

// The Space that starts a level's cycles is about to act: keeps the session as it stands, for an
// interruption of the run to go back to.
void KeepLevelStart(SessionState& s);

// The window lost the keyboard at `now_ns`. A running level stops: the run is added to
// s.Interruptions and the session goes back to the state KeepLevelStart kept, all but the
// services (the random generator goes on), the interruptions, the clocks and the mouse; neither
// hand key counts as held afterwards, since its release may never reach the program. Returns
// whether a run was stopped. On any other screen nothing but the held keys changes, except that
// on the screen a stopped run went back to, before the level runs again, the keyboard had back
// was had for a moment only: that run's time without it goes on (back_ns is -1 again).
bool InterruptLevel(SessionState& s, KeyboardLoss cause, std::int64_t now_ns);

// The window has the keyboard again at `now_ns`: ends the time without it of an interruption
// that waits for it.
void KeyboardBack(SessionState& s, std::int64_t now_ns);

}  // namespace tavrik
