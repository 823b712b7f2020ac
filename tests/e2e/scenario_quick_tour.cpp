// The quick tour: a short look at everything on a screen larger than the image.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "failure.h"
#include "report_check.h"
#include "scenarios.h"
#include "steps.h"
#include "subject.h"

namespace e2e {
namespace {

// The top button lights under the mouse: its face turns from blue to orange, and no other
// button's does.
void CheckTopButtonLights(XSession& x, Screens& screens) {
  const Placement& p = screens.Place();
  // Face boxes are given in image pixels; ScreenBox and ScreenY map them onto the larger screen,
  // so the checks hold wherever the image is placed.
  const Box face = p.ScreenBox(Box{250, 205, 300, 50});
  // Returns the orange share of one button's face among its strongly coloured pixels: a pixel
  // counts only when red and blue differ by more than 40. For example, 900 orange and 100 blue
  // pixels give 0.9; with neither, max(1, 0) keeps the division from being by zero and the share
  // is 0.
  auto orange_share = [&](int button) {
    Box b = face;
    // Faces are 70 image pixels apart, so button 3's face starts at y 205 + 2 * 70 = 345.
    b.y = p.ScreenY(205 + (button - 1) * 70);
    const Image img = x.Grab(b);
    long orange = 0, blue = 0;
    for (std::uint32_t c : img.pixels) {
      if (Red(c) > Blue(c) + 40) ++orange;
      if (Blue(c) > Red(c) + 40) ++blue;
    }
    return static_cast<double>(orange) / static_cast<double>(std::max(1L, orange + blue));
  };
  // The gap between 0.2 for unlit and 0.8 for lit leaves room for edges and anti-aliasing.
  if (orange_share(1) > 0.2) throw Failure("the top button is lit before the mouse is on it");
  x.MoveMouse(p.ScreenX(400), p.ScreenY(230));
  const double until = Elapsed() + 5;
  // Polled every 20 ms for up to 5 s, since the lighting shows only at a later frame.
  while (orange_share(1) < 0.8) {
    if (Elapsed() > until) {
      throw Failure("the top button did not light with the mouse on it (orange share " +
                    std::to_string(orange_share(1)) + ")");
    }
    Pause(0.02);
  }
  if (orange_share(2) > 0.2 || orange_share(3) > 0.2) {
    throw Failure("another button lit with the mouse on the top one");
  }
  // The pixel shares are a coarse check; the whole menu is then compared against the menus
  // composed with the pointer up to a pixel off.
  screens.WaitForAny(MenuWithPointer(screens, 400, 230, 1), "the menu with the top button lit", 5);
  Log("the top button lights under the mouse");
}

// One answer per pass of the running linear test, alternating sides: the keys Q and ], then the
// same with Shift. Each must score.
void AnswerWithAndWithoutShift(XSession& x, Screens& screens) {
  struct Answer {
    bool left;
    bool shift;
    const char* how;
  };
  const Answer answers[] = {
      {true, false, "Q"}, {false, false, "]"}, {true, true, "Shift+Q"}, {false, true, "Shift+]"}};
  int left_hits = 0, right_hits = 0;
  for (const Answer& a : answers) {
    // Shift goes down before the wait and up only after the tap, so the hand key is pressed with
    // Shift held.
    if (a.shift) x.KeyDown("Shift_L");
    const double seen_x = WaitForBallInTargetFrame(screens, a.left, std::string("for ") + a.how);
    x.Tap(HandKeycode(x, a.left ? kLeft : kRight));
    if (a.shift) x.KeyUp("Shift_L");
    (a.left ? left_hits : right_hits) += 1;
    screens.WaitFor(CountsShown(2, left_hits, right_hits), std::string("a hit scored by ") + a.how,
                    5, a.left ? kLeftCountBox : kRightCountBox);
    Log(std::string("answered with ") + a.how + " (ball centre x " +
        std::to_string(std::lround(seen_x)) + " when the key went): scored");
  }
}

}  // namespace

void QuickTour(const ScenarioOptions& options, const std::string& program_name) {
  XSession x;
  Program program(options.folder, program_name, StderrPath(options, program_name),
                  options.launcher);
  Reference reference(options.folder, DepthOf(program_name));
  Screens screens(x, reference, program, options.artifacts);
  const Placement& p = screens.Place();
  Log("screen " + std::to_string(x.ScreenWidth()) + "x" + std::to_string(x.ScreenHeight()) +
      ": the image at x " + std::to_string(p.x) + ", " + std::to_string(p.w) + "x" +
      std::to_string(p.h));

  // Menu, pointer away from the buttons.
  x.MoveMouse(p.ScreenX(100), p.ScreenY(500));
  // Twenty seconds leaves time for the program to start and show its first menu.
  screens.WaitForAny(MenuWithPointer(screens, 100, 500, 0), "the menu", 20);
  CheckTopButtonLights(x, screens);

  x.Click();
  screens.WaitFor(ScreenSetup::NameEntry(2, ""), "the name screen", 10);
  TypeName(x, screens, "Иван Петров", ScreenSetup::NameEntry(2, "Иван Петров"),
           "the name (Иван Петров)");
  Log("the Cyrillic name shows as typed");
  x.Tap("Return");
  screens.WaitFor(ScreenSetup::Ready(2, 1, 0, 0), "level 1 of the linear test waiting for Space",
                  10);
  x.Tap("space");
  // Screen state 1 marks the running cycle; only the top text box is compared.
  ScreenSetup running = ScreenSetup::Ready(2, 1, 0, 0);
  running.screen_state = 1;
  screens.WaitFor(running, "the first cycle running", 10, kTopTextBox);
  AnswerWithAndWithoutShift(x, screens);

  const ReportFolder before = ReportFolder::Read(ReportDir(options));
  x.Tap("Escape");
  screens.WaitForAny(MenuWithPointer(screens, 400, 230, 1), "the menu after Esc during the test",
                     10);
  const ReportFolder after = ReportFolder::Read(ReportDir(options));
  // Both reads must be empty: the report folder had to be empty before the test as well as after
  // Esc.
  if (!after.files.empty() || !before.files.empty()) {
    throw Failure("a test left with Esc wrote a report: " + after.Listing());
  }
  Log("Esc left the test for the menu without a report");
  QuitFromMenu(x, program);
}

}  // namespace e2e
