// The keyboard taken from the window while a test runs. In the third cycle of level 2 of a linear
// test another window takes the keyboard for 2.5 s while the subject goes on: the running level
// must stop at once, the screen go back to the done screen of level 1 with its figures, and the
// next Space run level 2 again from its first cycle; the report block and the timing record hold
// the complete runs only, and the examiner is told of the stopped one. On Linux the other window
// is a notification of the driver's own, and during level 3 the desktop's own keys (Super,
// Alt+Tab, the Menu key), held by a stand-in shell, must stay with the program: the level goes on
// and every press reaches it. Under Wine take_foreground.exe takes the foreground.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/frame_pacer.h"
#include "failure.h"
#include "interruption_check.h"
#include "press_trace.h"
#include "saving.h"
#include "scenarios.h"
#include "session_run.h"
#include "steps.h"
#include "x_clients.h"

namespace e2e {
namespace {

constexpr int kLinear = 2;
constexpr int kTakenLevel = 2;
constexpr int kDesktopKeysLevel = 3;
constexpr double kTakeAfter = 4.2;   // s after the level's Space: in its third cycle
constexpr double kHold = 2.5;        // s the other window keeps the keyboard
constexpr double kStopWithin = 2.0;  // s after it took the keyboard, the run must have stopped

// Another window that takes the keyboard from the program for kHold seconds.
class Taker {
 public:
  virtual ~Taker() = default;
  virtual std::string Name() const = 0;
  // Starts taking the keyboard and returns; `Taken` says when it has it.
  virtual void Start() = 0;
  virtual bool Taken() = 0;
  // Returns once it has given the keyboard back and gone, kHold s after it took it.
  virtual void GiveBack() = 0;
  // The key presses that reached it, or -1 where it cannot tell.
  virtual int KeyPresses() = 0;
};

// On X: a notification of the driver's own, whose focus the driver gives back to the program's
// window as a window manager would.
class NotificationTaker : public Taker {
 public:
  std::string Name() const override { return "the notification"; }
  void Start() override {
    const std::string had = notification_.TakeKeyboard();
    taken_at_ = Elapsed();
    if (had != "Tavrik") {
      throw Failure("the keyboard focus was with \"" + had + "\", not the program's window");
    }
  }
  bool Taken() override { return true; }
  void GiveBack() override {
    Pause(taken_at_ + kHold - Elapsed());
    notification_.GiveBack();
  }
  int KeyPresses() override { return notification_.KeyPresses(); }

 private:
  Notification notification_;
  double taken_at_ = 0;
};

// Under Wine: take_foreground.exe, a topmost window that takes the foreground as an update's does,
// holds it kHold seconds and closes.
class ForegroundTaker : public Taker {
 public:
  explicit ForegroundTaker(const ScenarioOptions& options) : options_(options) {}
  std::string Name() const override { return "take_foreground.exe"; }
  void Start() override {
    program_ = std::make_unique<Program>(
        options_.folder, "./take_foreground.exe",
        options_.artifacts + "/stderr-take_foreground.txt", options_.launcher,
        std::vector<std::string>{std::to_string(std::lround(kHold * 1000))});
  }
  bool Taken() override {
    // Read a few times a second: the subject looks at the screen every few milliseconds.
    if (Elapsed() < next_look_) return false;
    next_look_ = Elapsed() + 0.05;
    program_->CheckRunning("before it took the foreground");
    return program_->StandardError().find("foreground taken") != std::string::npos;
  }
  void GiveBack() override {
    int code = -1;
    if (!program_->WaitEnd(kHold + 10, &code)) {
      throw Failure("take_foreground.exe did not give the foreground up within " +
                    std::to_string(static_cast<int>(kHold + 10)) + " s");
    }
    if (code != 0 || program_->StandardError().find("foreground given up") == std::string::npos) {
      throw Failure("take_foreground.exe ended with exit code " + std::to_string(code) +
                    "; its standard error:\n" + program_->StandardError());
    }
  }
  int KeyPresses() override { return -1; }

 private:
  const ScenarioOptions& options_;
  std::unique_ptr<Program> program_;
  double next_look_ = 0;
};

// The keyboard lines of trace lines, for failure messages.
std::string KeyboardLines(const std::vector<TraceLine>& lines) {
  std::string text;
  for (const TraceLine& t : lines) {
    if (t.kind != TraceLine::Kind::kPress) text += "\n  " + t.text;
  }
  return text.empty() ? "\n  (none)" : text;
}

// What happens beside the levels: the keyboard taken in level 2's first run; with a stand-in
// shell, the desktop's keys during level 3.
class KeyboardEvents : public LevelEvents {
 public:
  KeyboardEvents(XSession& x, Program& program, Taker& taker, StandInShell* shell)
      : x_(x), program_(program), taker_(taker), shell_(shell) {}

  void BeforeRun(int level, int run, Subject& subject) override {
    subject_ = &subject;
    run_started_ = Elapsed();
    trace_from_ = program_.StandardError().size();
    if (level == kTakenLevel && run == 1) {
      stopped_.level = level;
      stopped_.space_ns = tavrik::MonotonicNowNs();
      sent_before_ = subject.PressesSent();
      subject.WhileRunning([this] { TakeDuringRun(); });
    } else if (level == kDesktopKeysLevel && shell_) {
      subject.WhileRunning([this] { SendDesktopKeys(); });
    }
  }

  void AfterRun(int level, int run, bool stopped) override {
    if (level == kTakenLevel && run == 1) {
      if (!stopped) {
        throw Failure("level " + std::to_string(level) + " ran to its end although " +
                      taker_.Name() + (taken_at_ < 0 ? " was to take" : " took") +
                      " the keyboard in it");
      }
      HoldAndGiveBack();
      CheckTheStop();
      return;
    }
    const std::vector<TraceLine> lines = ReadTrace(program_.StandardError(), trace_from_);
    if (stopped) {
      throw Failure("run " + std::to_string(run) + " of level " + std::to_string(level) +
                    " stopped, though nothing was to take the keyboard; the program's keyboard "
                    "lines in it:" +
                    KeyboardLines(lines) + ShellSaw());
    }
    if (level == kDesktopKeysLevel && shell_) CheckDesktopKeysKept(lines);
  }

  const StoppedRun& Stopped() const { return stopped_; }

  // The stand-in shell has seen none of the desktop's keys (with the keys it saw otherwise).
  void CheckShellSawNothing() {
    if (!shell_) return;
    shell_->Poll();
    if (!shell_->KeysSeen().empty())
      throw Failure("the program let the desktop's keys go" + ShellSaw());
  }

 private:
  // Level 2's first run, at each look of the subject: the taker starts in the third cycle, and
  // once it has the keyboard the run must stop within kStopWithin.
  void TakeDuringRun() {
    const double now = Elapsed();
    if (!taker_started_ && now - run_started_ >= kTakeAfter) {
      taker_.Start();
      taker_started_ = true;
    }
    if (taker_started_ && taken_at_ < 0 && taker_.Taken()) {
      taken_at_ = now;
      char line[100];
      std::snprintf(line, sizeof line, " took the keyboard %.1f s after level %d's Space",
                    now - run_started_, kTakenLevel);
      Log(taker_.Name() + line);
    }
    if (taken_at_ >= 0 && now - taken_at_ > kStopWithin) {
      const int presses = taker_.KeyPresses();
      throw Failure("level " + std::to_string(kTakenLevel) + " went on for " +
                    std::to_string(static_cast<int>(kStopWithin)) + " s after " + taker_.Name() +
                    " took the keyboard" +
                    (presses >= 0
                         ? ", and " + std::to_string(presses) + " presses of the subject went to it"
                         : std::string()) +
                    "; the program's keyboard lines:" +
                    KeyboardLines(ReadTrace(program_.StandardError(), trace_from_)));
    }
  }

  // The run stopped: the other window still has the keyboard, and a subject who has not noticed
  // goes on pressing the hand keys, which must not reach the program while it lacks the keyboard.
  // The other window gives it back after kHold, and the program must say that it has it again.
  void HoldAndGiveBack() {
    const double until = Elapsed() + 10;
    while (taken_at_ < 0) {
      if (Elapsed() > until) {
        throw Failure("the run stopped, but " + taker_.Name() +
                      " never said it had taken the keyboard");
      }
      if (taker_.Taken()) {
        taken_at_ = Elapsed();
        Log(taker_.Name() + " took the keyboard");
      }
      Pause(0.01);
    }
    const int keys[2] = {HandKeycode(x_, kLeft), HandKeycode(x_, kRight)};
    Pause(0.3);
    for (; Elapsed() < taken_at_ + kHold - 0.4; Pause(0.3)) x_.Tap(keys[hold_presses_++ % 2]);
    taker_.GiveBack();
    Log(taker_.Name() + " gave the keyboard back after " + std::to_string(hold_presses_) +
        " presses of the hand keys in the hold");
    const double back_until = Elapsed() + 10;
    while (!HasKeyboardAgain()) {
      if (Elapsed() > back_until) {
        throw Failure("the program did not say it had the keyboard back within 10 s after " +
                      taker_.Name() + " gave it back; its keyboard lines:" +
                      KeyboardLines(ReadTrace(program_.StandardError(), trace_from_)));
      }
      program_.CheckRunning("while it waited for the keyboard");
      Pause(0.02);
    }
  }

  // Whether the program's last word on the keyboard since the run's Space is that it has it.
  bool HasKeyboardAgain() {
    bool stopped = false, back = false;
    for (const TraceLine& t : ReadTrace(program_.StandardError(), trace_from_)) {
      if (t.kind == TraceLine::Kind::kKeyboardLost) {
        stopped = stopped || t.level_stopped;
        back = false;
      } else if (t.kind == TraceLine::Kind::kKeyboardBack) {
        back = true;
      }
    }
    return stopped && back;
  }

  // The program's trace of the stopped run: the window lost the keyboard (focus lost) and the
  // running level stopped, once; no press of a hand key reached the program while it lacked the
  // keyboard (it may have had it back for a moment, after asking for it once). Where the other
  // window can tell (the notification, which nobody fights for the focus on a desktop without a
  // window manager), the keyboard came back once, after the hold, and every press sent went either
  // to the program or to that window.
  void CheckTheStop() {
    const std::vector<TraceLine> lines = ReadTrace(program_.StandardError(), trace_from_);
    int stops = 0, changes = 0, traced = 0, while_without = 0;
    bool without = false;
    std::string cause;
    for (const TraceLine& t : lines) {
      if (t.kind == TraceLine::Kind::kPress) {
        if (t.repeat == 0) ++traced;
        while_without += without;
        continue;
      }
      changes += stops > 0;
      without = stops > 0 && t.kind == TraceLine::Kind::kKeyboardLost;
      if (t.kind == TraceLine::Kind::kKeyboardBack) {
        stopped_.back_ns = t.at_ns;
      } else if (t.level_stopped) {
        ++stops;
        without = true;
        cause = t.cause;
        stopped_.lost_ns = t.at_ns;
        stopped_.presses = traced;
      }
    }
    stopped_.held_s = kHold;
    const int elsewhere = taker_.KeyPresses();
    // Another window taking the keyboard is a loss of the focus, not a window minimised or hidden.
    if (stops != 1 || cause != "focus lost" || while_without > 0 ||
        (elsewhere >= 0 && changes != 1)) {
      throw Failure(
          "the program's trace must say once that the window lost the keyboard (focus "
          "lost) and the running level stopped, then that it had it back" +
          std::string(elsewhere >= 0 ? " once" : "") +
          ", with no press while it lacked it; it says:" + KeyboardLines(lines) + "\nand " +
          std::to_string(while_without) + " presses while it lacked it");
    }
    const double without_s = static_cast<double>(stopped_.back_ns - stopped_.lost_ns) / 1e9;
    const int sent = subject_->PressesSent() - sent_before_ + hold_presses_;
    char line[300];
    std::snprintf(line, sizeof line,
                  "the program was without the keyboard for %.2f s (%d changes after the stop) "
                  "and stopped the run after %d presses; of the %d presses sent in the run and "
                  "the hold, %d reached the program",
                  without_s, changes, stopped_.presses, sent, traced);
    Log(std::string(line) +
        (elsewhere >= 0 ? ", " + std::to_string(elsewhere) + " " + taker_.Name() : std::string()));
    if (elsewhere < 0) return;
    if (std::fabs(without_s - kHold) > 0.5) {
      throw Failure(std::string(line) + "; the other window held it for " +
                    std::to_string(kHold).substr(0, 3) + " s");
    }
    if (traced + elsewhere != sent || elsewhere < hold_presses_) {
      throw Failure(std::string(line) + " and " + std::to_string(elsewhere) + " " + taker_.Name() +
                    ", which the " + std::to_string(hold_presses_) +
                    " presses of the hold must all have reached: presses were lost");
    }
  }

  // Level 3, at each look of the subject: the Windows key alone, Alt+Tab and the Menu key, a few
  // seconds apart, as a hand sliding off the hand keys gives them.
  void SendDesktopKeys() {
    shell_->Poll();
    const double now = Elapsed() - run_started_;
    if (keys_sent_ == 0 && now > 3) {
      x_.Tap("Super_L");
    } else if (keys_sent_ == 1 && now > 5) {
      x_.KeyDown("Alt_L");
      x_.Tap("Tab");
      x_.KeyUp("Alt_L");
    } else if (keys_sent_ == 2 && now > 7) {
      x_.Tap("Menu");
    } else {
      return;
    }
    ++keys_sent_;
  }

  // Level 3 went on to its end: the keys were all sent, the shell saw none, the program never
  // lost the keyboard, and every press of the subject reached it.
  void CheckDesktopKeysKept(const std::vector<TraceLine>& lines) {
    if (keys_sent_ != 3) {
      throw Failure("level " + std::to_string(kDesktopKeysLevel) + " ended after " +
                    std::to_string(keys_sent_) + " of the desktop's 3 keys");
    }
    CheckShellSawNothing();
    for (const TraceLine& t : lines) {
      if (t.kind != TraceLine::Kind::kPress) {
        throw Failure("the program lost the keyboard during level " +
                      std::to_string(kDesktopKeysLevel) + ":" + KeyboardLines(lines));
      }
    }
    std::vector<SentPress> sent;
    for (const PressRecord& p : subject_->Presses()) {
      if (p.level == kDesktopKeysLevel) sent.push_back({p.hand, p.sent_ns, p.Str()});
    }
    CheckEveryPressTraced(PressesOf(lines), sent);
    Log("level " + std::to_string(kDesktopKeysLevel) +
        ": Super, Alt+Tab and the Menu key stayed with the program, the stand-in shell saw "
        "none, and all " +
        std::to_string(sent.size()) + " presses of the subject reached the program");
  }

  std::string ShellSaw() const {
    if (!shell_) return "";
    std::string keys;
    for (const std::string& k : shell_->KeysSeen()) keys += (keys.empty() ? "" : ", ") + k;
    return "\nthe stand-in shell saw: " + (keys.empty() ? std::string("nothing") : keys);
  }

  XSession& x_;
  Program& program_;
  Taker& taker_;
  StandInShell* shell_;
  Subject* subject_ = nullptr;
  double run_started_ = 0;
  std::size_t trace_from_ = 0;  // the program's standard error before the run
  bool taker_started_ = false;
  double taken_at_ = -1;
  int sent_before_ = 0;   // presses the subject had sent before the run that stopped
  int hold_presses_ = 0;  // presses sent while the other window held the keyboard
  int keys_sent_ = 0;     // of the desktop's keys
  StoppedRun stopped_;
};

}  // namespace

void KeyboardTaken(const ScenarioOptions& options, const std::string& program) {
  XSession x;
  if (x.ScreenWidth() != 800 || x.ScreenHeight() != 600) {
    throw Failure("the keyboard scenario needs an 800x600 screen, as the scripted subject does");
  }
  const bool wine = !options.launcher.empty();
  // The shell's grabs are there from the start, as a desktop's are.
  std::unique_ptr<StandInShell> shell;
  if (!wine) shell = std::make_unique<StandInShell>();
  std::unique_ptr<Taker> taker;
  if (wine) {
    taker = std::make_unique<ForegroundTaker>(options);
  } else {
    taker = std::make_unique<NotificationTaker>();
  }

  setenv("TAVRIK_TRACE_PRESSES", "1", 1);
  const std::string name = "Иван Петров";
  Run run(options, x, ProgramRun{program, {}}, name, true);
  unsetenv("TAVRIK_TRACE_PRESSES");
  KeyboardEvents events(x, run.Prog(), *taker, shell.get());
  run.Start();
  const std::string date_time =
      run.Complete(kLinear, false, Run::Ending::kSpace, Run::Obstacle::kNone, &events);
  events.CheckShellSawNothing();
  run.Quit();
  ReadRecordBack(ReportDir(options));
  if (!wine) CheckStoppedRunShown(ReportDir(options), kLinear, name, date_time, events.Stopped());
}

}  // namespace e2e
