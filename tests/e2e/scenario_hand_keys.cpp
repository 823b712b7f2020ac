// The hand keys on every layout, and the press stamps: the two physical keys answer whatever the
// keyboard layout, Shift or Caps Lock, and the program stamps every press as it arrives.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "failure.h"
#include "input/hand_keys.h"
#include "press_trace.h"
#include "report_check.h"
#include "scenarios.h"
#include "steps.h"
#include "subject.h"

namespace e2e {
namespace {

// A keyboard setting of the examiners' machines: the layouts as setxkbmap takes them, the group
// locked, and what the two hand keys type there (X keysym names), which shows that the layout
// really changed.
struct LayoutCase {
  const char* layouts;
  int group;
  const char* left_types;
  const char* right_types;
  std::string Str() const { return std::string(layouts) + " group " + std::to_string(group + 1); }
};

const LayoutCase kLayouts[] = {
    {"us,ru", 0, "q", "bracketright"},
    {"us,ru", 1, "Cyrillic_shorti", "Cyrillic_hardsign"},
    {"us,ua", 0, "q", "bracketright"},
    {"us,ua", 1, "Cyrillic_shorti", "Ukrainian_yi"},
    {"us,by", 0, "q", "bracketright"},
    {"us,by", 1, "Cyrillic_shorti", "apostrophe"},
    {"us,kz", 0, "q", "bracketright"},
    {"us,kz", 1, "Cyrillic_shorti", "Cyrillic_hardsign"},
    {"de", 0, "q", "plus"},
    {"fr", 0, "a", "dollar"},
    {"ua", 0, "Cyrillic_shorti", "Ukrainian_yi"},
};

enum class Modifier { kNone, kShift, kCapsLock };
const char* const kModifierName[] = {"", " with Shift", " with Caps Lock"};

void SetLayoutCase(XSession& x, const LayoutCase& c, int left_key, int right_key) {
  x.SetLayout(c.layouts, c.group);
  const std::string left = x.KeysymName(left_key), right = x.KeysymName(right_key);
  if (left != c.left_types || right != c.right_types) {
    throw Failure(c.Str() + ": the hand keys type " + left + " and " + right + " instead of " +
                  c.left_types + " and " + c.right_types + "; the layout did not take");
  }
}

// Shift is held while the modifier is on; Caps Lock is locked, and unlocked again.
void SetModifier(XSession& x, Modifier m, bool on) {
  if (m == Modifier::kShift) {
    if (on) {
      x.KeyDown("Shift_L");
    } else {
      x.KeyUp("Shift_L");
    }
  } else if (m == Modifier::kCapsLock) {
    x.Tap("Caps_Lock");
    if (x.CapsLocked() != on) {
      throw Failure(std::string("Caps Lock did not ") + (on ? "lock" : "unlock"));
    }
  }
}

// Every press of a hand key must show in the program's press trace, in order, with its hand's
// scan code, stamped after it was sent and, as a rule, within 2 ms of it. A stamp taken at the
// next frame's pump would lag by up to a frame (16.7 ms): a median near 8 ms, one press in eight
// within 2 ms. The program takes it in a fraction of a millisecond, but a virtual machine on a
// shared host now and then wakes the X server or the program several milliseconds late (the
// same spread shows with nothing but a key sender and the program), so the check asks for a
// median under 1 ms and two presses in three within 2 ms, and prints the figures.
void CheckPressStamps(const std::string& trace, const std::vector<SentPress>& sent) {
  const std::vector<double> late_ms = CheckEveryPressTraced(PressesOf(ReadTrace(trace)), sent);
  std::vector<double> sorted = late_ms;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const double p90 = sorted[sorted.size() * 9 / 10];
  long within = 0;
  for (double ms : sorted) within += ms <= 2.0;
  char line[200];
  std::snprintf(line, sizeof line,
                "press stamps of %zu presses after the subject sent them: median %.3f ms, 90th "
                "percentile %.3f ms, largest %.3f ms; %ld within 2 ms",
                sorted.size(), median, p90, sorted.back(), within);
  Log(line);
  if (median > 1.0 || within * 3 < static_cast<long>(sorted.size()) * 2) {
    std::string all;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      std::snprintf(line, sizeof line, "\n  %3zu %-40s %8.3f ms", i + 1, sent[i].what.c_str(),
                    late_ms[i]);
      all += line;
    }
    throw Failure(
        "key presses are not stamped when they arrive: the median must stay under "
        "1 ms and two presses in three within 2 ms of the moment they were sent:" +
        all);
  }
}

// The target frames show pressed while the hand keys are held on the ready screen: every layout,
// every modifier. Each press is added to `sent`.
void HoldOnEveryLayout(XSession& x, Screens& screens, const ScreenSetup& ready, int left_key,
                       int right_key, std::vector<SentPress>& sent) {
  for (const LayoutCase& c : kLayouts) {
    SetLayoutCase(x, c, left_key, right_key);
    for (const Modifier m : {Modifier::kNone, Modifier::kShift, Modifier::kCapsLock}) {
      SetModifier(x, m, true);
      for (Hand hand : {kLeft, kRight}) {
        const std::string what = c.Str() + ", " + (hand == kLeft ? "left" : "right") + " key held" +
                                 kModifierName[static_cast<int>(m)];
        ScreenSetup held = ready;
        (hand == kLeft ? held.left_held : held.right_held) = 1;
        sent.push_back({hand, x.KeyDown(hand == kLeft ? left_key : right_key), what});
        screens.WaitFor(held, what + ": the frame pressed", 5);
        x.KeyUp(hand == kLeft ? left_key : right_key);
        screens.WaitFor(ready, what + ": the frames released", 5);
      }
      SetModifier(x, m, false);
    }
  }
  Log("both frames show pressed while held, on " + std::to_string(std::size(kLayouts)) +
      " layouts, plain, with Shift and with Caps Lock");
}

// Level 1, every pass answered in the middle of its target frame, each pass under the next layout
// and modifier: every answer must score, as in the Russian layout. Each press is added to `sent`.
void AnswerALevelOnEveryLayout(XSession& x, Screens& screens, int left_key, int right_key,
                               std::vector<SentPress>& sent) {
  struct PassSetting {
    const LayoutCase* layout;
    Modifier modifier;
  };
  std::vector<PassSetting> settings;
  for (int k = 0; k < 21; ++k) {
    settings.push_back({&kLayouts[1 + k % 10], static_cast<Modifier>(k % 3)});
  }
  std::size_t pass = 0;
  auto apply = [&](std::size_t k) {
    SetLayoutCase(x, *settings[k].layout, left_key, right_key);
    SetModifier(x, settings[k].modifier, true);
  };
  apply(0);
  Subject subject(screens);
  subject.BetweenPasses([&]() {
    SetModifier(x, settings[pass].modifier, false);
    if (pass + 1 < settings.size()) apply(++pass);
  });
  LevelPlan all_hits;
  all_hits.hand = {"HHHHHHHHHH", "HHHHHHHHHH"};
  subject.RunLevel(2, 1, all_hits, 0, 0);
  SetModifier(x, settings[pass].modifier, false);
  subject.BetweenPasses(nullptr);
  screens.WaitFor(ScreenSetup::LevelDone(2, 1, 10, 10, 10, 10),
                  "the end of level 1 with every answer scored (10 and 10)", 10);
  for (const PressRecord& r : subject.Presses()) {
    sent.push_back({r.hand, r.sent_ns, "level 1 cycle " + std::to_string(r.cycle)});
  }
  Log("level 1: all 20 answers scored, each pass under the next of 10 layouts, plain, with "
      "Shift or with Caps Lock");
}

}  // namespace

void HandKeysOnEveryLayout(const ScenarioOptions& options, const std::string& program_name) {
  XSession x;
  if (x.ScreenWidth() != 800 || x.ScreenHeight() != 600) {
    throw Failure("the hand keys scenario needs an 800x600 screen, as the scripted subject does");
  }
  // The subject's desktop: US and Russian, Russian on.
  const int left_key = HandKeycode(x, kLeft), right_key = HandKeycode(x, kRight);
  SetLayoutCase(x, kLayouts[1], left_key, right_key);

  setenv("TAVRIK_TRACE_PRESSES", "1", 1);
  const std::string stderr_path = StderrPath(options, program_name);
  Program program(options.folder, program_name, stderr_path, options.launcher);
  unsetenv("TAVRIK_TRACE_PRESSES");
  Reference reference(options.folder, DepthOf(program_name));
  Screens screens(x, reference, program, options.artifacts);

  x.MoveMouse(100, 500);
  screens.WaitForAny(MenuWithPointer(screens, 100, 500, 0), "the menu", 20);
  x.MoveMouse(400, 230);
  screens.WaitForAny(MenuWithPointer(screens, 400, 230, 1), "the menu with the top button lit", 5);
  x.Click();
  screens.WaitFor(ScreenSetup::NameEntry(2, ""), "the name screen", 10);

  // In the Russian layout xdotool types with the keys that carry the letters, the two hand keys
  // among them: each must give its letter once and answer nothing.
  const std::string name = "Йъ Иван";
  x.TypeText(name);
  screens.WaitFor(ScreenSetup::NameEntry(2, name), "the name (" + name + ")", 15,
                  Box{0, 250, 800, 120});
  Log("the name typed in the Russian layout with the hand keys shows as (" + name + ")");
  x.Tap("Return");
  ScreenSetup ready = ScreenSetup::Ready(2, 1, 0, 0);
  screens.WaitFor(ready, "level 1 of the linear test waiting for Space", 10);

  std::vector<SentPress> sent;
  HoldOnEveryLayout(x, screens, ready, left_key, right_key, sent);
  AnswerALevelOnEveryLayout(x, screens, left_key, right_key, sent);

  x.Tap("Escape");
  screens.WaitForAny(MenuWithPointer(screens, 400, 230, 1), "the menu after Esc", 10);
  const ReportFolder after = ReportFolder::Read(ReportDir(options));
  if (!after.files.empty())
    throw Failure("a test left with Esc wrote a report: " + after.Listing());
  CheckPressStamps(program.StandardError(), sent);
  QuitFromMenu(x, program);
}

}  // namespace e2e
