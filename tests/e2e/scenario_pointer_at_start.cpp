// The pointer where it rests at start-up: the first menu frame lights the button under it, and a
// click on the first frames chooses nothing.
#include <string>
#include <vector>

#include "failure.h"
#include "image.h"
#include "scenarios.h"
#include "steps.h"

namespace e2e {
namespace {

// Which buttons a lighting mask (bit k-1 for button k) lights, in words.
std::string LitWords(int mask) {
  if (mask == 0) return "no button";
  std::vector<std::string> lit;
  for (int k = 1; k <= 3; ++k) {
    if (mask & (1 << (k - 1))) lit.push_back(std::to_string(k));
  }
  if (lit.size() == 1) return "button " + lit[0];
  std::string words = "buttons " + lit[0];
  for (std::size_t i = 1; i + 1 < lit.size(); ++i) words += ", " + lit[i];
  return words + " and " + lit.back();
}

// The program started with the pointer resting at (x, y), which no motion follows: the first
// menu frame it shows must light `lit` (0: none), and so must the frames after it. With
// `click`, the pointer clicks as soon as the window is there, and again on the first frame:
// neither may choose a test.
void StartWithPointerAt(const ScenarioOptions& options, XSession& x, const std::string& program,
                        int px, int py, int lit, const std::string& where, const std::string& tag,
                        bool click) {
  // Every lighting of the three buttons, drawn before the program starts so that its first
  // frames are not missed.
  Reference reference(options.folder, DepthOf(program));
  std::vector<Image> menus;
  for (int mask = 0; mask < 8; ++mask) {
    ScreenSetup setup = ScreenSetup::Menu(static_cast<float>(px), static_cast<float>(py), 0);
    for (int k = 1; k <= 3; ++k) setup.lit[k] = (mask >> (k - 1)) & 1;
    menus.push_back(reference.Compose(setup));
  }
  const int expected = lit == 0 ? 0 : 1 << (lit - 1);
  x.MoveMouse(px, py);

  Program p(options.folder, program, options.artifacts + "/stderr-pointer-" + tag + ".txt",
            options.launcher);
  Screens screens(x, reference, p, options.artifacts);
  const Box whole{0, 0, 800, 600};
  bool clicked_early = !click;
  int seen = -1;
  Image first;
  const double until = Elapsed() + 20;
  while (seen < 0) {
    if (Elapsed() > until) throw Failure("no menu within 20 s of the start, pointer " + where);
    p.CheckRunning("before its first menu frame, pointer " + where);
    if (!clicked_early && x.WindowShown("Tavrik")) {
      x.Click();
      clicked_early = true;
      Log("clicked " + where + " as soon as the window was shown");
    }
    first = x.GrabScreen();
    for (int mask = 0; mask < 8 && seen < 0; ++mask) {
      if (screens.Matches(first, menus[static_cast<std::size_t>(mask)], whole)) seen = mask;
    }
    if (seen < 0) Pause(0.002);
  }
  if (click) x.Click();
  if (seen != expected) {
    const std::string files = SaveMismatch(first, menus[static_cast<std::size_t>(expected)],
                                           options.artifacts, "first-menu-pointer-" + tag, 0);
    throw Failure("with the pointer resting " + where + " the first menu frame lights " +
                  LitWords(seen) + ", not " + LitWords(expected) + "; saved " + files);
  }
  Log("pointer resting " + where + ": the first menu frame lights " + LitWords(seen));
  // The frames after it, a click or two later, are still that menu.
  const double hold_until = Elapsed() + 1.5;
  while (Elapsed() < hold_until) {
    p.CheckRunning("on the menu, pointer " + where);
    const Image now = x.GrabScreen();
    if (!screens.Matches(now, menus[static_cast<std::size_t>(expected)], whole)) {
      const std::string files = SaveMismatch(now, menus[static_cast<std::size_t>(expected)],
                                             options.artifacts, "menu-pointer-" + tag, 0);
      throw Failure("with the pointer resting " + where + (click ? " and clicked" : "") +
                    " the menu did not stay as its first frame showed it; saved " + files);
    }
    Pause(0.05);
  }
  if (click) Log("clicks " + where + " on the first frames chose nothing");
  QuitFromMenu(x, p);
}

}  // namespace

void PointerAtStart(const ScenarioOptions& options, const std::string& program) {
  XSession x;
  if (x.ScreenWidth() != 800 || x.ScreenHeight() != 600) {
    throw Failure(
        "the pointer scenario needs an 800x600 screen, so that its pixels are the image's");
  }
  // Both cases are run whatever the first finds: each tells of another start-up state.
  std::string failures;
  for (const bool corner : {false, true}) {
    try {
      if (corner) {
        StartWithPointerAt(options, x, program, 5, 5, 0, "at (5, 5)", "corner", true);
      } else {
        StartWithPointerAt(options, x, program, 400, static_cast<int>(ButtonCentreY(2)), 2,
                           "over the second button", "over-button", false);
      }
    } catch (const Failure& f) {
      Log(std::string("failed: ") + f.what());
      failures += std::string(failures.empty() ? "" : "\nand ") + f.what();
    }
  }
  if (!failures.empty()) throw Failure(failures);
}

}  // namespace e2e
