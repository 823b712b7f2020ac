// The shared steps of steps.h.
#include "steps.h"

#include <cstdlib>

#include "failure.h"
#include "subject.h"

namespace e2e {

const char* TestName(int kind) {
  return kind == 1 ? "circular" : kind == 2 ? "linear" : "flash";
}

int ButtonOf(int kind) {
  // Kind 2 (linear) is the top button, kind 1 (circular) the second, and any other kind the third.
  return kind == 2 ? 1 : kind == 1 ? 2 : 3;
}

double ButtonCentreY(int button) {
  // Centres are 70 pixels apart: button 1 at y 230, button 2 at 300, button 3 at 370.
  return 230 + (button - 1) * 70;
}

int DepthOf(const std::string& program) {
  // Any program path containing "Tavrik1" gets 16; every other gets 32.
  return program.find("Tavrik1") != std::string::npos ? 16 : 32;
}

bool ScreenshotsWanted() {
  const char* dir = std::getenv("TAVRIK_SCREENSHOTS");
  // An unset or empty variable both mean no screenshots.
  return dir && *dir;
}

std::string ReportDir(const ScenarioOptions& o) {
  return o.folder + "/Отчет";
}

std::string StderrPath(const ScenarioOptions& o, const std::string& program,
                       const std::string& suffix) {
  // substr(2) drops the leading "./", so "./Tavrik2.exe" with suffix "-b" gives
  // "stderr-Tavrik2.exe-b.txt".
  return o.artifacts + "/stderr-" + program.substr(2) + suffix + ".txt";
}

std::vector<Image> MenuWithPointer(Screens& screens, int x, int y, int lit) {
  std::vector<Image> menus;
  // On a one-to-one screen this gives a single image; when scaled, nine, with the pointer offset
  // by -1..1 in each direction.
  const int spread = screens.Place().OneToOne() ? 0 : 1;
  for (int dy = -spread; dy <= spread; ++dy) {
    for (int dx = -spread; dx <= spread; ++dx) {
      menus.push_back(screens.Ref().Compose(
          ScreenSetup::Menu(static_cast<float>(x + dx), static_cast<float>(y + dy), lit)));
    }
  }
  return menus;
}

void TypeName(XSession& x, Screens& screens, const std::string& typed, const ScreenSetup& shown,
              const std::string& what) {
  const Box field{0, 250, 800, 120};
  constexpr int kTries = 3;
  // Only the last try lets the WaitFor failure through; earlier failures are logged, then 24
  // BackSpace taps erase the field before the name is typed again.
  for (int attempt = 1;; ++attempt) {
    x.TypeText(typed);
    if (attempt == kTries) {
      screens.WaitFor(shown, what, 15, field);
      return;
    }
    try {
      screens.WaitFor(shown, what, 15, field);
      return;
    } catch (const Failure& failure) {
      Log(std::string("typing again, try ") + std::to_string(attempt + 1) + ": " + failure.what());
    }
    for (int i = 0; i < 24; ++i) x.Tap("BackSpace");
  }
}

void QuitFromMenu(XSession& x, Program& program) {
  // Waits up to 5 s for the pacer's line, failing at once if the program dies. Esc is sent even if
  // the line never comes; the check below then fails.
  const double until = Elapsed() + 5;
  while (program.StandardError().find("frame pacing: ") == std::string::npos && Elapsed() < until) {
    program.CheckRunning("on the menu");
    Pause(0.05);
  }
  x.Tap("Escape");
  program.WaitCleanEnd(5, "Esc on the menu");
  const std::string err = program.StandardError();
  if (err.find("frame pacing: ") == std::string::npos) {
    throw Failure(program.Name() + " did not say how it paces its frames; standard error:\n" + err);
  }
  Log(program.Name() + " ended with exit code 0 after Esc on the menu");
}

ScreenSetup CountsShown(int kind, int left, int right) {
  return ScreenSetup::LevelDone(kind, 1, left, right, 0, 0);
}

bool BallOnLine(Screens& screens, double* cx, double* cy) {
  // The line is given in image pixels; it is grabbed in screen pixels, and the ball's centre is
  // converted back.
  const Box line = screens.Place().ScreenBox(Box{180, 276, 440, 48});
  double sx = 0, sy = 0;
  if (!FindBall(screens.X().Grab(line), line, 1, &sx, &sy)) return false;
  *cx = screens.Place().ImageX(sx);
  *cy = screens.Place().ImageY(sy);
  return true;
}

double WaitForBallInTargetFrame(Screens& screens, bool left, const std::string& what) {
  const double until = Elapsed() + 20;
  bool was_away = false;
  while (Elapsed() < until) {
    screens.Prog().CheckRunning("while the ball was awaited " + what);
    double cx = 0, cy = 0;
    if (BallOnLine(screens, &cx, &cy)) {
      // Example, left frame: a sighting at x 430 sets was_away, and a later one at 240 returns
      // 240. A ball already inside when waiting begins does not count.
      const bool away = left ? cx > 420 : cx < 380;
      const bool inside = left ? cx < 250 : cx > 530;
      if (away) was_away = true;
      if (was_away && inside) return cx;
    }
    Pause(0.003);
  }
  throw Failure("the ball never came into the " + std::string(left ? "left" : "right") + " frame " +
                what);
}

}  // namespace e2e
