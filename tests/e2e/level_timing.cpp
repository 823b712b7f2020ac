// The scenarios of the display's refresh rate, run on X.Org's dummy driver (xorg_dummy.sh), which
// offers modes of chosen rates and switches them through RandR like a monitor's driver: the first
// level of the linear test must last its 1200 frames at 60 a second whatever the desktop's rate,
// and the desktop must have its own mode back once the program has ended, by Esc or by a signal.
//
// A machine whose processes wake late now and then (a virtual machine on a busy host) stretches
// every frame-counted level: the program's timer restarts its ticks after each such stall rather
// than rushing frames out, as a missed refresh would. So that such a machine does not pass for a
// fault of the program, every frame is also timed by the X server's own clock as the server takes
// it (DAMAGE notifications of the root window). A level that is not within 1 % of 20 s still
// passes when its frames came at 60 a second within 1 % apart from such stalls (frames more than
// 1.5 periods after the one before, at most one in ten), and the level less the time the stalls
// held it lasted 20 s within 1 %. A level shorter than 20 s less 1 % always fails.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure.h"
#include "program.h"
#include "reference.h"
#include "scenarios.h"
#include "screens.h"
#include "steps.h"
#include "subject.h"
#include "x_session.h"

namespace e2e {

namespace {

// The output's active mode as xrandr lists it: "1280x720_143.86 143.86*+" gives the name and
// the rate.
struct ActiveMode {
  std::string name;
  double hz = 0;
  std::string Str() const {
    char text[64];
    std::snprintf(text, sizeof text, " at %.2f Hz", hz);
    return name + text;
  }
};

ActiveMode CurrentMode() {
  FILE* pipe = popen("xrandr --current 2>&1", "r");
  if (!pipe) throw Failure("cannot run xrandr");
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  std::size_t star = out.find('*');
  if (star == std::string::npos) throw Failure("xrandr shows no active mode:\n" + out);
  const std::size_t line = out.rfind('\n', star) + 1;
  ActiveMode mode;
  char name[128] = "";
  // The active rate is the one the star follows; a line may list several.
  const std::size_t rate_start = out.find_last_of(' ', star) + 1;
  if (std::sscanf(out.c_str() + line, "%127s", name) != 1) {
    throw Failure("cannot read xrandr's active mode:\n" + out);
  }
  mode.name = name;
  mode.hz = std::atof(out.substr(rate_start, star - rate_start).c_str());
  return mode;
}

void CheckModeWhileRunning(double expected_hz) {
  const ActiveMode during = CurrentMode();
  Log("display while the program runs: " + during.Str());
  if (std::fabs(during.hz - expected_hz) > 0.05) {
    throw Failure("the display runs at " + during.Str() + " while the program runs; expected " +
                  std::to_string(expected_hz) + " Hz");
  }
}

void CheckModeGivenBack(const ActiveMode& first, const std::string& how) {
  const ActiveMode after = CurrentMode();
  if (after.name != first.name || std::fabs(after.hz - first.hz) > 0.005) {
    throw Failure("after the program ended " + how + " the display shows " + after.Str() +
                  " instead of the desktop's " + first.Str());
  }
  Log("after the program ended " + how + " the display is back at " + after.Str());
}

void CheckSaysHowItPaces(Program& program) {
  const std::string err = program.StandardError();
  if (err.find("display: ") == std::string::npos ||
      err.find("frame pacing: ") == std::string::npos) {
    throw Failure(program.Name() + " did not say how it shows and paces its frames:\n" + err);
  }
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = err.find('\n', at);
    Log(program.Name() + " says: " + err.substr(at, end - at));
    at = end == std::string::npos ? err.size() : end + 1;
  }
}

void WaitForMenu(XSession& x, Screens& screens) {
  const Placement& p = screens.Place();
  x.MoveMouse(p.ScreenX(100), p.ScreenY(500));
  screens.WaitForAny(MenuWithPointer(screens, 100, 500, 0), "the menu", 20);
}

// The expected top text of the screen, placed as the screen shows it and cut to its box.
std::vector<Image> TopText(Screens& screens, const ScreenSetup& setup, Box* screen_box) {
  *screen_box = screens.Place().ScreenBox(kTopTextBox);
  std::vector<Image> cut;
  for (const Image& placed : screens.Placed(screens.Ref().Compose(setup))) {
    cut.push_back(placed.Crop(*screen_box));
  }
  return cut;
}

// The frames the program shows, as the X server takes them: one DAMAGE notification of the root
// window per present, stamped with the server's clock in milliseconds. The notifications are
// read whenever the scenario looks; their stamps do not depend on when it looks.
class ServerFrames {
 public:
  ServerFrames() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw Failure("cannot connect to the X server to time the frames");
    int error_base = 0;
    if (!XDamageQueryExtension(display_, &event_base_, &error_base)) {
      XCloseDisplay(display_);
      throw Failure("the X server lacks the DAMAGE extension the frames are timed with");
    }
    damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportRawRectangles);
    XSync(display_, False);
  }
  ~ServerFrames() {
    XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
  }
  ServerFrames(const ServerFrames&) = delete;
  ServerFrames& operator=(const ServerFrames&) = delete;

  void Read() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != event_base_ + XDamageNotify) continue;
      const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
      // A present may come as several rectangles, all of one moment.
      if (!frames_.empty() && frames_.back().server_ms == notify.timestamp) continue;
      frames_.push_back(Frame{notify.timestamp, Elapsed()});
    }
  }

  struct Timing {
    int frames = 0;         // frames taken from `from` to `to`
    int stalls = 0;         // of their intervals, those over 1.5 periods
    double stalled_s = 0;   // what those intervals took beyond one period each
    double running_hz = 0;  // frames a second over the other intervals
  };
  // The frames the scenario saw come from `from` to `to` (seconds of Elapsed()).
  Timing Between(double from, double to) const {
    Timing t;
    unsigned long previous = 0;
    double running_ms = 0;
    int running = 0;
    for (const Frame& f : frames_) {
      if (f.seen < from || f.seen > to) continue;
      if (t.frames++ > 0) {
        const double interval = static_cast<double>(f.server_ms - previous);
        if (interval > 25) {
          ++t.stalls;
          t.stalled_s += (interval - 1000.0 / 60) / 1000;
        } else {
          running_ms += interval;
          ++running;
        }
      }
      previous = f.server_ms;
    }
    t.running_hz = running_ms > 0 ? running * 1000 / running_ms : 0;
    return t;
  }

 private:
  struct Frame {
    unsigned long server_ms;  // X server time
    double seen;              // when the scenario read it
  };
  Display* display_ = nullptr;
  int event_base_ = 0;
  Damage damage_ = 0;
  std::vector<Frame> frames_;
};

bool Shows(Screens& screens, const Image& grabbed, const std::vector<Image>& expected) {
  for (const Image& e : expected) {
    if (screens.Acceptable(
            Compare(grabbed, e, Box{0, 0, e.width, e.height}, screens.ComparisonTolerance()))) {
      return true;
    }
  }
  return false;
}

}  // namespace

void LevelTiming(const ScenarioOptions& options, const std::string& program_name,
                 double refresh_while_running) {
  const ActiveMode first = CurrentMode();
  Log("desktop's display mode: " + first.Str());
  XSession x;
  Program program(options.folder, program_name, StderrPath(options, program_name),
                  options.launcher);
  Reference reference(options.folder, DepthOf(program_name));
  Screens screens(x, reference, program, options.artifacts);
  const Placement& p = screens.Place();
  WaitForMenu(x, screens);
  CheckModeWhileRunning(refresh_while_running);

  x.MoveMouse(p.ScreenX(400), p.ScreenY(230));
  screens.WaitForAny(MenuWithPointer(screens, 400, 230, 1), "the menu with the top button lit", 5);
  x.Click();
  screens.WaitFor(ScreenSetup::NameEntry(2, ""), "the name screen", 10);
  x.TypeText("Тест");
  screens.WaitFor(ScreenSetup::NameEntry(2, "Тест"), "the name (Тест)", 15, Box{0, 250, 800, 120});
  x.Tap("Return");
  screens.WaitFor(ScreenSetup::Ready(2, 1, 0, 0), "level 1 of the linear test waiting for Space",
                  10);

  // The top text reads "Цикл: 1" from the first running frame and "Готово!" from the first
  // frame after the last cycle; both are watched as closely as the screen can be read.
  ScreenSetup running = ScreenSetup::Ready(2, 1, 0, 0);
  running.screen_state = 1;
  running.cycle = 1;
  Box box;
  const std::vector<Image> first_cycle = TopText(screens, running, &box);
  const std::vector<Image> done = TopText(screens, ScreenSetup::LevelDone(2, 1, 0, 0, 0, 0), &box);
  ServerFrames server_frames;
  x.Tap("space");
  const double pressed = Elapsed();
  double started = -1, ended = -1, last_look = pressed;
  double largest_gap = 0;
  long looks = 0;
  while (ended < 0) {
    const double now = Elapsed();
    largest_gap = std::max(largest_gap, now - last_look);
    last_look = now;
    if (started < 0 && now - pressed > 10) {
      throw Failure("Space did not start level 1: its first cycle never showed");
    }
    if (now - pressed > 60) throw Failure("level 1 did not end within 60 s of Space");
    const Image top = x.Grab(box);
    server_frames.Read();
    ++looks;
    if (started < 0) {
      if (Shows(screens, top, first_cycle)) started = now;
    } else if (Shows(screens, top, done)) {
      ended = now;
    }
    if (looks % 200 == 0) program.CheckRunning("during level 1");
    Pause(0.002);
  }
  const double seconds = ended - started;
  server_frames.Read();
  // From the frame before the first one seen running to the first one seen done.
  const ServerFrames::Timing t = server_frames.Between(started - 0.02, ended);
  const double corrected = seconds - t.stalled_s;
  char line[600];
  std::snprintf(
      line, sizeof line,
      "level 1 lasted %.3f s from its first running frame to \"Готово!\" (1200 frames at "
      "60 a second: 20 s; %+.2f %%). By the X server's clock: %d frames; %d of them came "
      "over 1.5 periods after the one before, holding the level %.3f s in all; the others "
      "at %.3f a second; the level less those holds %.3f s (%+.2f %%). %ld looks at the "
      "screen, at most %.1f ms apart",
      seconds, (seconds / 20.0 - 1) * 100, t.frames, t.stalls, t.stalled_s, t.running_hz, corrected,
      (corrected / 20.0 - 1) * 100, looks, largest_gap * 1000);
  Log(line);
  const bool on_time = std::fabs(seconds - 20.0) <= 0.2;
  const bool paced = seconds >= 19.8 && t.stalls * 10 <= t.frames &&
                     std::fabs(t.running_hz - 60) <= 0.6 && std::fabs(corrected - 20.0) <= 0.2;
  if (!on_time && !paced) throw Failure(std::string("level 1 not within 1 % of 20 s: ") + line);
  if (!on_time) {
    Log("note: longer than 20 s and 1 % because the machine held the program up now and then; "
        "apart from that, 60 frames a second within 1 %");
  }

  x.Tap("Escape");
  screens.WaitForAny(MenuWithPointer(screens, 400, 230, 1), "the menu after Esc", 10);
  x.Tap("Escape");
  program.WaitCleanEnd(5, "Esc");
  CheckSaysHowItPaces(program);
  CheckModeGivenBack(first, "with Esc");
}

void ModeGivenBackOnSignals(const ScenarioOptions& options, const std::string& program_name,
                            double refresh_while_running) {
  const ActiveMode first = CurrentMode();
  Log("desktop's display mode: " + first.Str());
  XSession x;
  const struct {
    int number;
    const char* name;
  } signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& sig : signals) {
    Program program(options.folder, program_name,
                    StderrPath(options, program_name, std::string("-") + sig.name),
                    options.launcher);
    Reference reference(options.folder, DepthOf(program_name));
    Screens screens(x, reference, program, options.artifacts);
    WaitForMenu(x, screens);
    CheckModeWhileRunning(refresh_while_running);
    program.Signal(sig.number);
    int code = -1;
    if (!program.WaitEnd(5, &code)) {
      throw Failure(program.Name() + " still runs 5 s after " + sig.name);
    }
    Log(program.Name() + " ended with exit code " + std::to_string(code) + " after " + sig.name);
    CheckModeGivenBack(first, std::string("by ") + sig.name);
  }
}

void ModeSwitchedAndGivenBack(const ScenarioOptions& options, const std::string& program_name,
                              double refresh_while_running) {
  const ActiveMode first = CurrentMode();
  Log("desktop's display mode: " + first.Str());
  XSession x;
  Program program(options.folder, program_name, StderrPath(options, program_name),
                  options.launcher);
  // The program says what it did with the display as soon as it has done it, and how it paces
  // after its first second.
  const double until = Elapsed() + 20;
  while (program.StandardError().find("frame pacing: ") == std::string::npos) {
    if (Elapsed() > until) {
      throw Failure(program.Name() + " did not say how it paces within 20 s:\n" +
                    program.StandardError());
    }
    program.CheckRunning("before it said how it paces");
    Pause(0.05);
  }
  CheckModeWhileRunning(refresh_while_running);
  x.Tap("Escape");
  program.WaitCleanEnd(10, "Esc");
  CheckSaysHowItPaces(program);
  CheckModeGivenBack(first, "with Esc");
}

}  // namespace e2e
