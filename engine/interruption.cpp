// Stopping a level whose window lost the keyboard, and going back to the screen of its Space.
#include "engine/interruption.h"

#include <memory>
#include <utility>

#include "engine/session_state.h"

namespace tavrik {

void KeepLevelStart(SessionState& s) {
  auto kept = std::make_shared<SessionState>(s);
  // The copy is a state to go back to, not a session of its own: it needs neither the chain of
  // earlier copies nor the interruptions, which the session keeps across a rollback anyway.
  kept->LevelStart.reset();
  kept->Interruptions.clear();
  s.LevelStart = std::move(kept);
}

namespace {

// The session stands where the last stopped run put it back: the screen of its Space, which no
// run has left since (a run that ends is on another level's or cycle's screen).
bool StillBackFromAStop(const SessionState& s) {
  return !s.Interruptions.empty() && s.LevelStart && ShownScreen(s) != Screen::kRunning &&
         s.Level == s.LevelStart->Level && s.Cycle == s.LevelStart->Cycle;
}

}  // namespace

bool InterruptLevel(SessionState& s, KeyboardLoss cause, std::int64_t now_ns) {
  // Whatever the screen, a key that was down when the keyboard went may come back up elsewhere.
  s.LeftKeyHeld = 0;
  s.RightKeyHeld = 0;
  // Had for a moment only (the window asked for it and the one that took it took it back): the
  // stopped run's time without the keyboard goes on.
  if (StillBackFromAStop(s)) s.Interruptions.back().back_ns = -1;
  if (ShownScreen(s) != Screen::kRunning || !s.LevelStart) return false;

  const SessionState& before = *s.LevelStart;
  Interruption run;
  run.level = static_cast<std::int8_t>(s.Level);
  run.cause = cause;
  run.cycle = s.Cycle;
  if (s.Level >= 1 && s.Level <= kLevelCount) {
    run.frames = s.Timing.levels[static_cast<std::size_t>(s.Level - 1)].frames_composed;
  }
  run.presses = (s.Timing.press_count + s.Timing.presses_lost) -
                (before.Timing.press_count + before.Timing.presses_lost);
  run.lost_ns = now_ns;

  SessionState back = before;
  // What belongs to the program and the platform rather than to the test stays as it is now.
  back.services = std::move(s.services);
  back.Interruptions = std::move(s.Interruptions);
  back.Interruptions.push_back(run);
  back.LevelStart = std::move(s.LevelStart);
  back.Running = s.Running;
  back.KeyDownNs = s.KeyDownNs;
  back.FrameShownNs = s.FrameShownNs;
  back.KeyRepeat = s.KeyRepeat;
  back.MouseX = s.MouseX;
  back.MouseY = s.MouseY;
  back.ButtonLit = s.ButtonLit;
  back.LeftKeyHeld = 0;
  back.RightKeyHeld = 0;
  s = std::move(back);
  return true;
}

void KeyboardBack(SessionState& s, std::int64_t now_ns) {
  for (Interruption& run : s.Interruptions) {
    if (run.back_ns < 0) run.back_ns = now_ns;
  }
}

}  // namespace tavrik
