// The end-to-end scenarios.
#include "scenarios.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include <sys/wait.h>

#include "failure.h"
#include "input/hand_keys.h"
#include "program.h"
#include "record_check.h"
#include "reference.h"
#include "report_check.h"
#include "screens.h"
#include "subject.h"
#include "x_session.h"

namespace e2e {

bool FindBall(const Image& image, const Box& origin, int stride, double* cx, double* cy);

namespace {

const char* TestName(int kind) {
  return kind == 1 ? "circular" : kind == 2 ? "linear" : "flash";
}

// Menu button k (1 top: linear, 2: circular, 3 bottom: flash) and its centre on the image.
int ButtonOf(int kind) {
  return kind == 2 ? 1 : kind == 1 ? 2 : 3;
}
double ButtonCentreY(int button) {
  return 230 + (button - 1) * 70;
}

int DepthOf(const std::string& program) {
  return program.find("Tavrik1") != std::string::npos ? 16 : 32;
}

bool ScreenshotsWanted() {
  const char* dir = std::getenv("TAVRIK_SCREENSHOTS");
  return dir && *dir;
}

std::string ReportDir(const ScenarioOptions& o) {
  return o.folder + "/Отчет";
}

// Types a name and waits for the name screen to show `shown`. xdotool lends each character a
// spare key code for a moment, and on a loaded machine the X server now and then delivers one
// after xdotool has taken the code back, so a letter is lost before it reaches the program. A
// lost letter is told apart from a program that drops letters by typing again: the program
// must show the whole name at one of the tries, and every retry is logged.
void TypeName(XSession& x, Screens& screens, const std::string& typed, const ScreenSetup& shown,
              const std::string& what) {
  const Box field{0, 250, 800, 120};
  constexpr int kTries = 3;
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

// Esc on the menu must end the program, with exit code 0, at once. The pacer says how it paces
// once its first second is over, so a program that has only just shown its menu is given that
// second first.
void QuitFromMenu(XSession& x, Program& program) {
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

// Counts of hits of the level, as the test screen shows them at the bottom.
ScreenSetup CountsShown(int kind, int left, int right) {
  return ScreenSetup::LevelDone(kind, 1, left, right, 0, 0);
}

// Grabs the line of the linear and flash tests and finds the ball there, in image pixels.
bool BallOnLine(Screens& screens, double* cx, double* cy) {
  const Box line = screens.Place().ScreenBox(Box{180, 276, 440, 48});
  double sx = 0, sy = 0;
  if (!FindBall(screens.X().Grab(line), line, 1, &sx, &sy)) return false;
  *cx = screens.Place().ImageX(sx);
  *cy = screens.Place().ImageY(sy);
  return true;
}

// Waits until the ball stands inside the hit window of `left` (linear test), having first
// been on the other side, so that each answer falls on a new pass.
double WaitForBallInFrame(Screens& screens, bool left, const std::string& what) {
  const double until = Elapsed() + 20;
  bool was_away = false;
  while (Elapsed() < until) {
    screens.Prog().CheckRunning("while the ball was awaited " + what);
    double cx = 0, cy = 0;
    if (BallOnLine(screens, &cx, &cy)) {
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

// Waits for the program's one message box and checks that it fits the screen.
Box WaitForMessageBox(XSession& x, Program& program, const std::string& when, double seconds) {
  const double until = Elapsed() + seconds;
  while (Elapsed() < until) {
    const std::vector<Box> boxes = x.DialogBoxes("Tavrik");
    if (boxes.size() == 1) {
      const Box& b = boxes[0];
      if (b.x < 0 || b.y < 0 || b.Right() > x.ScreenWidth() || b.Bottom() > x.ScreenHeight()) {
        throw Failure("the message box " + when + " does not fit the " +
                      std::to_string(x.ScreenWidth()) + "x" + std::to_string(x.ScreenHeight()) +
                      " screen: " + b.Str());
      }
      Log("message box " + when + " at " + b.Str());
      return b;
    }
    if (boxes.size() > 1) throw Failure("more than one message box " + when);
    program.CheckRunning("while its message box " + when + " was awaited");
    Pause(0.05);
  }
  throw Failure("no message box " + when + " within " + std::to_string(int(seconds)) + " s");
}

void CheckBoxClosed(XSession& x, const std::string& key, const std::string& when) {
  for (int i = 0; i < 100 && !x.DialogBoxes("Tavrik").empty(); ++i) Pause(0.05);
  if (!x.DialogBoxes("Tavrik").empty()) {
    throw Failure(key + " did not close the message box " + when);
  }
}

// The session's record files read back as their readers do (tests/clients/check_record.py):
// Python's csv module, and LibreOffice where it is installed.
void ReadRecordBack(const std::string& report_dir) {
  const std::string python = TAVRIK_PYTHON;
  if (python.empty()) {
    Log("no Python 3 where the tests were built: the record files were not read back");
    return;
  }
  for (const std::string how : {"", "--libreoffice "}) {
    const std::string command =
        python + " " TAVRIK_RECORD_CHECK " " + how + "'" + report_dir + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw Failure("cannot run " + command);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = pclose(pipe);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string reader = how.empty() ? "Python" : "LibreOffice";
    if (code == 77) {
      Log("the record files were not opened in LibreOffice: " + out);
    } else if (code != 0) {
      throw Failure(reader + " does not read the record files as written:\n" + out);
    } else {
      Log(reader + " reads the record files back:\n" + out);
    }
  }
}

// The examiner's question after a test whose file `file` could not be written, as the program
// also puts it on standard error: it starts "Не удалось записать" and names the file, with
// `cause` (when given) after its path.
void CheckAskedAbout(const std::string& standard_error, const std::string& file,
                     const std::string& cause) {
  const std::size_t asked = standard_error.find("Не удалось записать");
  if (asked == std::string::npos) {
    throw Failure("no message that starts \"Не удалось записать\" for " + file +
                  "; standard error:\n" + standard_error);
  }
  const std::string named = "/" + file + ": ";
  const std::size_t at = standard_error.find(named, asked);
  if (at == std::string::npos) {
    throw Failure("the message does not name " + file + " (\"" + named + "\"):\n" +
                  standard_error.substr(asked));
  }
  if (standard_error.compare(at + named.size(), cause.size(), cause) != 0) {
    throw Failure("the message does not give " + file + " the cause \"" + cause + "\":\n" +
                  standard_error.substr(asked));
  }
}

// After «Сохранить отдельно» (Esc on the box `asking`): the message that says where the files
// went, shown once they are there.
Box WaitForSavedSeparately(XSession& x, Program& program, const std::string& asking) {
  const double until = Elapsed() + 10;
  while (program.StandardError().find("Сохранено отдельно:") == std::string::npos) {
    if (Elapsed() > until) {
      throw Failure("Esc on the box " + asking +
                    " was not followed within 10 s by a message that starts \"Сохранено "
                    "отдельно:\"; standard error:\n" +
                    program.StandardError());
    }
    program.CheckRunning("after Esc on the box " + asking);
    Pause(0.05);
  }
  return WaitForMessageBox(x, program, "saying where the files were saved", 10);
}

// The files in `after` that were not in `before` and are none of the three files of the test,
// nor the protocol's summary, index and folder, which the first completed test makes.
std::vector<std::string> FilesMadeBeside(const ReportFolder& before, const ReportFolder& after,
                                         int kind) {
  std::vector<std::string> made;
  for (const auto& [name, bytes] : after.files) {
    if (before.files.count(name) || name == ReportFileName(kind) ||
        name == PressRecordFileName(kind) || name == FrameRecordFileName(kind) ||
        name == "Сводка.csv" || name == "Протоколы.html" || name == "Протоколы") {
      continue;
    }
    made.push_back(name);
  }
  return made;
}

// The side file of `file` for a test dated `date_time` ("dd.mm.yyyy HH:MM:SS"):
// "<stem> <yyyy-mm-dd HH-MM-SS><ext>", which sorts by date in a folder listing.
std::string SideFileName(const std::string& file, const std::string& date_time) {
  const std::size_t dot = file.rfind('.');
  return file.substr(0, dot) + " " + date_time.substr(6, 4) + "-" + date_time.substr(3, 2) + "-" +
         date_time.substr(0, 2) + " " + date_time.substr(11, 2) + "-" + date_time.substr(14, 2) +
         "-" + date_time.substr(17, 2) + file.substr(dot);
}

class Run {
 public:
  Run(const ScenarioOptions& o, XSession& x, const ProgramRun& run, const std::string& name,
      bool first_name_typed_here)
      : options_(o),
        x_(x),
        program_(o.folder, run.program, o.artifacts + "/stderr-" + run.program.substr(2) + ".txt",
                 o.launcher),
        reference_(o.folder, DepthOf(run.program)),
        screens_(x, reference_, program_, o.artifacts),
        name_(name),
        type_name_(first_name_typed_here),
        shots_(ScreenshotsWanted() && DepthOf(run.program) == 32) {}

  Program& Prog() { return program_; }

  void Start() {
    // The pointer off every button first, so that the menu is fully known.
    x_.MoveMouse(700, 560);
    screens_.WaitFor(ScreenSetup::Menu(700, 560, 0), "the menu", 20);
    Log(program_.Name() + ": menu shown");
  }

  // From the menu to the name screen of `kind`, and on to the level 1 screen waiting for Space.
  void ChooseTest(int kind) {
    const int button = ButtonOf(kind);
    const int y = static_cast<int>(ButtonCentreY(button));
    x_.MoveMouse(400, y);
    const Image menu =
        screens_.WaitFor(ScreenSetup::Menu(400, static_cast<float>(y), button),
                         "the menu with button " + std::to_string(button) + " lit", 10);
    Shot(menu, "menu");
    x_.Click();
    if (type_name_) {
      screens_.WaitFor(ScreenSetup::NameEntry(kind, ""), "the name screen with no name yet", 10);
      TypeName(kind);
      type_name_ = false;
    }
    const Image name_screen = screens_.WaitFor(ScreenSetup::NameEntry(kind, name_),
                                               "the name screen showing (" + name_ + ")", 15);
    Shot(name_screen, "name");
    x_.Tap("Return");
    const Image ready = screens_.WaitFor(
        ScreenSetup::Ready(kind, 1, 0, 0),
        std::string("level 1 of the ") + TestName(kind) + " test waiting for Space", 10);
    Shot(ready, "ready");
    menu_y_ = y;
    menu_button_ = button;
  }

  // A flash test left with Esc after its first flash was answered: the menu returns and no
  // report is written.
  void Abandon() {
    const ReportFolder before = ReportFolder::Read(ReportDir(options_));
    ChooseTest(3);
    x_.Tap("space");
    const double until = Elapsed() + 30;
    int hand = -1;
    while (hand < 0) {
      if (Elapsed() > until) throw Failure("no flash came within 30 s of the start of level 1");
      program_.CheckRunning("during the flash test to be abandoned");
      double cx = 0, cy = 0;
      if (BallOnLine(screens_, &cx, &cy)) {
        if (cx < 300) hand = 0;
        if (cx > 500) hand = 1;
      }
      Pause(0.003);
    }
    x_.Tap(HandKeycode(x_, hand == 0 ? kLeft : kRight));
    screens_.WaitFor(CountsShown(3, hand == 0, hand == 1), "the first flash answered (count 1)", 5,
                     hand == 0 ? kLeftCountBox : kRightCountBox);
    x_.Tap("Escape");
    screens_.WaitFor(ScreenSetup::Menu(400, static_cast<float>(menu_y_), menu_button_),
                     "the menu after Esc during the flash test", 10);
    const ReportFolder after = ReportFolder::Read(ReportDir(options_));
    if (after.files != before.files) {
      throw Failure("Esc during a test changed the report folder: before " + before.Listing() +
                    ", after " + after.Listing());
    }
    Log(program_.Name() + ": flash test abandoned with Esc, no report written");
  }

  // How a complete test is left on the screen that shows "Проверка завершена": with the last
  // Space, or by closing the window (the window manager's close button, or SIGTERM), which must
  // write the same block before the program ends.
  enum class Ending { kSpace, kWindowClosed, kTerminated };

  // What stands in the way of the press record file when the test ends. A folder where the
  // file would be made: it cannot be written however often it is tried, and the rows go to a
  // side file with «Сохранить отдельно» (Esc). For the Windows program, another program that has
  // the file open as a spreadsheet does (hold_file.exe): it lets go while the examiner is asked,
  // and «Повторить» (Return) writes the rows there; or it holds on, and «Сохранить отдельно»
  // puts them in a side file while the held file stays as it was. Either way the report block
  // and the level rows are written at once, beside it.
  enum class Obstacle { kNone, kFolder, kHeldThenRetry, kHeldSaveSeparately };

  // A whole test by the scripted subject, its report block and its timing record, each file
  // read back as the examiner finds it.
  void Complete(int kind, bool check_held_keys, Ending ending = Ending::kSpace,
                Obstacle obstacle = Obstacle::kNone) {
    const std::string press_file = PressRecordFileName(kind);
    const bool held =
        obstacle == Obstacle::kHeldThenRetry || obstacle == Obstacle::kHeldSaveSeparately;
    std::unique_ptr<Program> holder;
    if (held) holder = Hold("Отчет/" + press_file);
    ChooseTest(kind);
    if (check_held_keys) CheckHeldKeys(kind);
    const TestPlan plan = PlanFor(kind);
    Subject subject(screens_);
    if (shots_) subject.ShootRunningAs(std::string("running-") + TestName(kind));
    int left_total = 0, right_total = 0;
    Results left{}, right{};
    for (int level = 1; level <= 4; ++level) {
      const LevelPlan& lp = plan.levels[level];
      subject.RunLevel(kind, level, lp, left_total, right_total);
      const int l = lp.Hits(kLeft), r = lp.Hits(kRight);
      left_total += l;
      right_total += r;
      for (int c = 1; c <= 10; ++c) {
        left[level][c] = LevelPlan::Scores(lp.hand[kLeft][c - 1]);
        right[level][c] = LevelPlan::Scores(lp.hand[kRight][c - 1]);
      }
      const Image done = screens_.WaitFor(
          ScreenSetup::LevelDone(kind, level, l, r, left_total, right_total),
          "the end of level " + std::to_string(level) + " (" + std::to_string(l) + " and " +
              std::to_string(r) + " hits, totals " + std::to_string(left_total) + " and " +
              std::to_string(right_total) + ")",
          10);
      if (kind == 2 && level == 1) Shot(done, "level-done");
      if (kind == 2 && level == 4) Shot(done, "test-done");
      Log(program_.Name() + ": " + TestName(kind) + " level " + std::to_string(level) + " shows " +
          std::to_string(l) + "-10 and " + std::to_string(r) + "-10 as planned");
    }

    const std::string blocked = ReportDir(options_) + "/" + press_file;
    if (obstacle == Obstacle::kFolder) {
      std::filesystem::create_directory(std::filesystem::u8path(blocked));
    }
    const ReportFolder before = ReportFolder::Read(ReportDir(options_));
    const std::time_t from = std::time(nullptr);
    if (ending == Ending::kSpace) {
      x_.Tap("space");
    } else if (ending == Ending::kWindowClosed) {
      if (x_.CloseWindows("Tavrik") == 0) throw Failure("no window titled Tavrik to close");
    } else {
      program_.Terminate();
    }
    const std::string file = ReportFileName(kind);
    const double until = Elapsed() + 10;
    ReportFolder after = before;
    while (after.files[file] == (before.files.count(file) ? before.files.at(file) : "")) {
      if (Elapsed() > until) {
        throw Failure(EndingName(ending) + " after the last level wrote nothing to " + file +
                      " within 10 s; the report folder holds " + after.Listing());
      }
      if (ending == Ending::kSpace) program_.CheckRunning("after the last level");
      Pause(0.02);
      after = ReportFolder::Read(ReportDir(options_));
    }
    const std::time_t to = std::time(nullptr);
    if (obstacle != Obstacle::kNone) {
      const std::string asking = held ? "asking about the record file another program holds"
                                      : "asking about the record file that cannot be written";
      WaitForMessageBox(x_, program_, asking, 10);
      CheckAskedAbout(program_.StandardError(), press_file,
                      held ? "файл открыт в другой программе, например в Excel: закройте его" : "");
      Log(program_.Name() + ": the examiner is asked what to do with " + press_file);
      if (obstacle == Obstacle::kHeldThenRetry) {
        // Nothing of this test may have reached the file while it was held.
        const ReportFolder asked = ReportFolder::Read(ReportDir(options_));
        if (asked.files.at(press_file) != before.files.at(press_file)) {
          throw Failure(press_file + " changed while another program held it open");
        }
        Release(*holder);
        x_.Tap("Return");
        CheckBoxClosed(x_, "Return", asking);
      } else {
        x_.Tap("Escape");
        WaitForSavedSeparately(x_, program_, asking);
        x_.Tap("Return");
        CheckBoxClosed(x_, "Return", "saying where the files were saved");
        if (holder) Release(*holder);
      }
      // The box took the pointer over; a move puts the menu's pointer back where the mouse is.
      x_.MoveMouse(400, menu_y_ + 1);
      x_.MoveMouse(400, menu_y_);
    }
    if (ending == Ending::kSpace) {
      screens_.WaitFor(ScreenSetup::Menu(400, static_cast<float>(menu_y_), menu_button_),
                       "the menu after the report", 10);
      if (!x_.DialogBoxes("Tavrik").empty()) {
        throw Failure("a message box is shown on the menu after the report; standard error:\n" +
                      program_.StandardError());
      }
    } else {
      int code = -1;
      if (!program_.WaitEnd(10, &code)) {
        throw Failure(program_.Name() + " still runs 10 s after " + EndingName(ending));
      }
      if (code != 0) {
        throw Failure(program_.Name() + " ended with exit code " + std::to_string(code) +
                      " after " + EndingName(ending) + "; its standard error:\n" +
                      program_.StandardError());
      }
    }
    Pause(0.2);  // anything written after the first bytes would show now
    after = ReportFolder::Read(ReportDir(options_));
    // The side files apart, the folder must hold what it would have held without the obstacle.
    const std::vector<std::string> side_files = FilesMadeBeside(before, after, kind);
    ReportFolder own = after;
    for (const std::string& side : side_files) own.files.erase(side);
    const bool separately =
        obstacle == Obstacle::kFolder || obstacle == Obstacle::kHeldSaveSeparately;
    if (side_files.size() != (separately ? 1u : 0u)) {
      throw Failure(std::to_string(side_files.size()) + " side files made where " +
                    (separately ? "the press rows alone went to one" : "none belongs") +
                    "; the report folder holds " + after.Listing());
    }
    const std::string block = CheckAppendedBlock(before, own, kind, name_, left, right, from, to);
    Log(program_.Name() + ": " + TestName(kind) + " report block appended to " + file +
        " as expected (" + std::to_string(left_total) + " left and " + std::to_string(right_total) +
        " right hits) after " + EndingName(ending));

    // Kept with the artifacts, to look at whatever the checks below find.
    std::vector<std::string> kept = side_files;
    kept.push_back(press_file);
    kept.push_back(FrameRecordFileName(kind));
    for (const std::string& f : kept) {
      if (!after.files.count(f)) continue;
      std::ofstream(std::filesystem::u8path(options_.artifacts + "/" + f), std::ios::binary)
          << after.files.at(f);
    }
    // The record's rows carry line 2's date and time exactly.
    const std::string prefix = ToCp1251("Дата и время: ");
    const std::size_t line2 = block.find("\r\n") + 2 + prefix.size();
    const std::string date_time = block.substr(line2, block.find("\r\n", line2) - line2);
    std::string press_rows;
    if (separately) {
      const std::string& side = side_files.front();
      const std::string named = SideFileName(press_file, date_time);
      if (side != named) {
        throw Failure("the press rows went to \"" + side + "\", not to \"" + named +
                      "\" (the test's date and time, as line 2 of its block gives them)");
      }
      if (program_.StandardError().find("Отчет/" + side) == std::string::npos) {
        throw Failure("the message does not name the side file " + side + "; standard error:\n" +
                      program_.StandardError());
      }
      // A new file of its own, whole: the byte-order mark, the header row and the test's rows.
      press_rows = AppendedRecordRows(ReportFolder{}, after, side, kPressRecordHeader);
      Log(program_.Name() + ": the press rows are in the side file " + side);
    } else {
      press_rows = AppendedRecordRows(before, own, press_file, kPressRecordHeader);
    }
    CheckPressRows(press_rows, kind, name_, date_time, subject,
                   options_.launcher.empty() ? 0 : kPressesWineMayHold);
    CheckLevelRows(AppendedRecordRows(before, own, FrameRecordFileName(kind), kFrameRecordHeader),
                   kind, name_, date_time);
    if (obstacle == Obstacle::kHeldSaveSeparately &&
        own.files.at(press_file) != before.files.at(press_file)) {
      throw Failure(press_file + " changed although its rows were saved separately");
    }
    if (obstacle == Obstacle::kHeldThenRetry) {
      Log(program_.Name() + ": «Повторить» wrote every press row to " + press_file + " once");
    }
    // Checked, and kept with the artifacts: taken away so that the folder is read back at the end
    // as the record's readers know it, one press record per test kind.
    for (const std::string& side : side_files) {
      std::filesystem::remove(std::filesystem::u8path(ReportDir(options_) + "/" + side));
    }
    if (obstacle == Obstacle::kFolder) {
      if (!std::filesystem::is_empty(std::filesystem::u8path(blocked))) {
        throw Failure("something was written into the folder that stands where " + press_file +
                      " belongs");
      }
      std::filesystem::remove(std::filesystem::u8path(blocked));
    }
  }

  static std::string EndingName(Ending ending) {
    switch (ending) {
      case Ending::kSpace:
        return "Space";
      case Ending::kWindowClosed:
        return "closing the window";
      case Ending::kTerminated:
        return "SIGTERM";
    }
    return "?";
  }

  void Quit() { QuitFromMenu(x_, program_); }

 private:
  void Shot(const Image& screen, const std::string& name) {
    if (!shots_ || shots_taken_.count(name)) return;
    shots_taken_.insert(name);
    screens_.Screenshot(screen, name);
  }

  // Starts hold_file.exe on `relative` (a path from the start folder) and waits until it holds
  // the file, as a spreadsheet holds the workbook it shows.
  std::unique_ptr<Program> Hold(const std::string& relative) {
    if (options_.launcher.empty()) {
      throw Failure(
          "a file held open as a spreadsheet holds it needs the Windows programs, run "
          "under Wine (--wine)");
    }
    std::filesystem::remove(std::filesystem::u8path(options_.folder + "/" + kReleaseFile));
    auto holder = std::make_unique<Program>(
        options_.folder, "./hold_file.exe",
        options_.artifacts + "/stderr-hold_file-" + std::to_string(++holds_) + ".txt",
        options_.launcher, std::vector<std::string>{relative, kReleaseFile});
    const double until = Elapsed() + 30;
    while (holder->StandardError().find("holding ") == std::string::npos) {
      if (Elapsed() > until) throw Failure("hold_file.exe did not hold " + relative + " in 30 s");
      holder->CheckRunning("before it held " + relative);
      Pause(0.05);
    }
    Log("hold_file.exe holds " + relative + " open, others allowed to read only");
    return holder;
  }

  // Tells hold_file.exe to let go, and waits until it has closed the file and ended.
  void Release(Program& holder) {
    std::ofstream(std::filesystem::u8path(options_.folder + "/" + kReleaseFile)) << "now\n";
    int code = -1;
    if (!holder.WaitEnd(10, &code)) throw Failure("hold_file.exe did not let go within 10 s");
    if (code != 0 || holder.StandardError().find("released ") == std::string::npos) {
      throw Failure("hold_file.exe ended with exit code " + std::to_string(code) +
                    "; its standard error:\n" + holder.StandardError());
    }
    Log("hold_file.exe let go of the file");
  }

  void TypeName(int kind) {
    if (name_ == "Иван Петров") {
      e2e::TypeName(x_, screens_, name_, ScreenSetup::NameEntry(kind, name_),
                    "the name screen showing (" + name_ + ")");
      return;
    }
    // Latin letters and digits have no place in a name and are dropped; Backspace corrects.
    e2e::TypeName(x_, screens_, "Анна Q1Смирновы", ScreenSetup::NameEntry(3, "Анна Смирновы"),
                  "the name screen showing (Анна Смирновы), Latin and digits dropped");
    x_.Tap("BackSpace");
    x_.TypeText("а");
  }

  // On the screen waiting for Space a hand key shows its frame pressed while it is held, and
  // counts nothing.
  void CheckHeldKeys(int kind) {
    ScreenSetup setup = ScreenSetup::Ready(kind, 1, 0, 0);
    const ScreenSetup released = setup;
    const int left = HandKeycode(x_, kLeft), right = HandKeycode(x_, kRight);
    x_.KeyDown(left);
    setup.left_held = 1;
    screens_.WaitFor(setup, "the left frame pressed while Q is held", 5);
    x_.KeyUp(left);
    screens_.WaitFor(released, "both frames released after Q went up", 5);
    x_.KeyDown(right);
    setup.left_held = 0;
    setup.right_held = 1;
    screens_.WaitFor(setup, "the right frame pressed while ] is held", 5);
    x_.KeyUp(right);
    screens_.WaitFor(released, "both frames released after ] went up", 5);
    Log(program_.Name() + ": held hand keys show their frames pressed");
  }

  const ScenarioOptions& options_;
  XSession& x_;
  Program program_;
  Reference reference_;
  Screens screens_;
  std::string name_;
  bool type_name_;
  bool shots_;
  std::set<std::string> shots_taken_;
  int menu_y_ = 0;
  int menu_button_ = 0;
  int holds_ = 0;  // hold_file.exe started so far
  static constexpr const char* kReleaseFile = "hold_file-release";
};

}  // namespace

void CompleteSessions(const ScenarioOptions& options, const std::vector<ProgramRun>& runs) {
  XSession x;
  if (x.ScreenWidth() != 800 || x.ScreenHeight() != 600) {
    throw Failure("complete sessions need an 800x600 screen, so that its pixels are the image's");
  }
  // Each deliverable types its own name at its first name screen; the name then stays for
  // every test of that start of the program.
  const std::string names[2] = {"Иван Петров", "Анна Смирнова"};
  bool completed_any = false;  // a session of menus only leaves no record to read back
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const ProgramRun& pr = runs[i];
    Run run(options, x, pr, names[i % 2], true);
    run.Start();
    bool held_checked = false;
    bool ended = false;
    for (const std::string& item : pr.tests) {
      if (ended) throw Failure("nothing can follow a test that ends the program: " + item);
      // "<test>+close" and "<test>+sigterm" leave the finished test by ending the program;
      // "+blocked-record", "+held-retry" and "+held-separately" put an obstacle in the way of
      // its press record file (Run::Obstacle).
      const std::size_t plus = item.find('+');
      const std::string test = item.substr(0, plus);
      const std::string how = plus == std::string::npos ? "" : item.substr(plus + 1);
      if (test == "abandon" && how.empty()) {
        run.Abandon();
      } else if ((test == "linear" || test == "circular" || test == "flash") &&
                 (how.empty() || how == "close" || how == "sigterm" || how == "blocked-record" ||
                  how == "held-retry" || how == "held-separately")) {
        const int kind = test == "circular" ? 1 : test == "linear" ? 2 : 3;
        const Run::Ending ending = how == "close"     ? Run::Ending::kWindowClosed
                                   : how == "sigterm" ? Run::Ending::kTerminated
                                                      : Run::Ending::kSpace;
        const Run::Obstacle obstacle = how == "blocked-record" ? Run::Obstacle::kFolder
                                       : how == "held-retry"   ? Run::Obstacle::kHeldThenRetry
                                       : how == "held-separately"
                                           ? Run::Obstacle::kHeldSaveSeparately
                                           : Run::Obstacle::kNone;
        run.Complete(kind, !held_checked, ending, obstacle);
        held_checked = true;
        completed_any = true;
        ended = ending != Run::Ending::kSpace;
      } else {
        throw Failure("unknown test " + item);
      }
    }
    if (!ended) run.Quit();
  }
  if (completed_any) ReadRecordBack(ReportDir(options));
}

// The menu with the pointer at (x, y) of the image. On a scaled screen the mouse position comes
// back into the image rounded, so the pointer may stand a pixel off either way.
std::vector<Image> MenuWithPointer(Screens& screens, int x, int y, int lit) {
  std::vector<Image> menus;
  const int spread = screens.Place().OneToOne() ? 0 : 1;
  for (int dy = -spread; dy <= spread; ++dy) {
    for (int dx = -spread; dx <= spread; ++dx) {
      menus.push_back(screens.Ref().Compose(
          ScreenSetup::Menu(static_cast<float>(x + dx), static_cast<float>(y + dy), lit)));
    }
  }
  return menus;
}

void QuickTour(const ScenarioOptions& options, const std::string& program_name) {
  XSession x;
  Program program(options.folder, program_name,
                  options.artifacts + "/stderr-" + program_name.substr(2) + ".txt",
                  options.launcher);
  Reference reference(options.folder, DepthOf(program_name));
  Screens screens(x, reference, program, options.artifacts);
  const Placement& p = screens.Place();
  Log("screen " + std::to_string(x.ScreenWidth()) + "x" + std::to_string(x.ScreenHeight()) +
      ": the image at x " + std::to_string(p.x) + ", " + std::to_string(p.w) + "x" +
      std::to_string(p.h));

  // Menu, pointer away from the buttons.
  x.MoveMouse(p.ScreenX(100), p.ScreenY(500));
  screens.WaitForAny(MenuWithPointer(screens, 100, 500, 0), "the menu", 20);

  // The top button lights under the mouse: its face turns from blue to orange.
  const Box face = p.ScreenBox(Box{250, 205, 300, 50});
  auto orange_share = [&](int button) {
    Box b = face;
    b.y = p.ScreenY(205 + (button - 1) * 70);
    const Image img = x.Grab(b);
    long orange = 0, blue = 0;
    for (std::uint32_t c : img.pixels) {
      if (Red(c) > Blue(c) + 40) ++orange;
      if (Blue(c) > Red(c) + 40) ++blue;
    }
    return static_cast<double>(orange) / static_cast<double>(std::max(1L, orange + blue));
  };
  if (orange_share(1) > 0.2) throw Failure("the top button is lit before the mouse is on it");
  x.MoveMouse(p.ScreenX(400), p.ScreenY(230));
  {
    const double until = Elapsed() + 5;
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
  }
  screens.WaitForAny(MenuWithPointer(screens, 400, 230, 1), "the menu with the top button lit", 5);
  Log("the top button lights under the mouse");

  x.Click();
  screens.WaitFor(ScreenSetup::NameEntry(2, ""), "the name screen", 10);
  TypeName(x, screens, "Иван Петров", ScreenSetup::NameEntry(2, "Иван Петров"),
           "the name (Иван Петров)");
  Log("the Cyrillic name shows as typed");
  x.Tap("Return");
  screens.WaitFor(ScreenSetup::Ready(2, 1, 0, 0), "level 1 of the linear test waiting for Space",
                  10);
  x.Tap("space");
  {
    ScreenSetup running = ScreenSetup::Ready(2, 1, 0, 0);
    running.screen_state = 1;
    screens.WaitFor(running, "the first cycle running", 10, kTopTextBox);
  }

  // One answer per pass, alternating sides: the keys Q and ], then the same with Shift.
  struct Answer {
    bool left;
    bool shift;
    const char* how;
  };
  const Answer answers[] = {
      {true, false, "Q"}, {false, false, "]"}, {true, true, "Shift+Q"}, {false, true, "Shift+]"}};
  int left_hits = 0, right_hits = 0;
  for (const Answer& a : answers) {
    if (a.shift) x.KeyDown("Shift_L");
    const double seen_x = WaitForBallInFrame(screens, a.left, std::string("for ") + a.how);
    x.Tap(HandKeycode(x, a.left ? kLeft : kRight));
    if (a.shift) x.KeyUp("Shift_L");
    (a.left ? left_hits : right_hits) += 1;
    screens.WaitFor(CountsShown(2, left_hits, right_hits), std::string("a hit scored by ") + a.how,
                    5, a.left ? kLeftCountBox : kRightCountBox);
    Log(std::string("answered with ") + a.how + " (ball centre x " +
        std::to_string(std::lround(seen_x)) + " when the key went): scored");
  }

  const ReportFolder before = ReportFolder::Read(ReportDir(options));
  x.Tap("Escape");
  screens.WaitForAny(MenuWithPointer(screens, 400, 230, 1), "the menu after Esc during the test",
                     10);
  const ReportFolder after = ReportFolder::Read(ReportDir(options));
  if (!after.files.empty() || !before.files.empty()) {
    throw Failure("a test left with Esc wrote a report: " + after.Listing());
  }
  Log("Esc left the test for the menu without a report");
  QuitFromMenu(x, program);
}

// --- The hand keys on every layout, and the press stamps --------------------------------------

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

// One press of a hand key as the subject made it.
struct SentPress {
  Hand hand;
  std::int64_t sent_ns;
  std::string what;
};

// Every press of a hand key must show in the program's press trace, in order, with its hand's
// scan code, stamped after it was sent and, as a rule, within 2 ms of it. A stamp taken at the
// next frame's pump would lag by up to a frame (16.7 ms): a median near 8 ms, one press in eight
// within 2 ms. The program takes it in a fraction of a millisecond, but a virtual machine on a
// shared host now and then wakes the X server or the program several milliseconds late (the
// same spread shows with nothing but a key sender and the program), so the check asks for a
// median under 1 ms and two presses in three within 2 ms, and prints the figures.
void CheckPressStamps(const std::string& trace, const std::vector<SentPress>& sent) {
  struct Traced {
    std::string hand;
    int scancode = 0, repeat = 0;
    long long down_ns = 0, shown_ns = 0;
  };
  std::vector<Traced> traced;
  std::size_t at = 0;
  while ((at = trace.find("press: ", at)) != std::string::npos) {
    Traced t;
    char hand[8] = {};
    if (std::sscanf(trace.c_str() + at,
                    "press: %7s hand, scan code %d, repeat %d, down at %lld ns, frame shown at "
                    "%lld ns",
                    hand, &t.scancode, &t.repeat, &t.down_ns, &t.shown_ns) != 5) {
      throw Failure("a press line of the program that does not read: " +
                    trace.substr(at, trace.find('\n', at) - at));
    }
    t.hand = hand;
    if (t.repeat == 0) traced.push_back(t);
    at += 7;
  }
  if (traced.size() != sent.size()) {
    throw Failure("the subject pressed the hand keys " + std::to_string(sent.size()) +
                  " times, the program traced " + std::to_string(traced.size()) +
                  " presses (one press, one answer; no press lost)");
  }
  std::vector<double> late_ms;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const SentPress& p = sent[i];
    const Traced& t = traced[i];
    const bool left = p.hand == kLeft;
    const int scancode = left ? tavrik::kLeftHandKey.scancode : tavrik::kRightHandKey.scancode;
    if (t.hand != (left ? "left" : "right") || t.scancode != scancode) {
      throw Failure("press " + std::to_string(i + 1) + " (" + p.what + ") reached the program as " +
                    t.hand + " hand, scan code " + std::to_string(t.scancode));
    }
    if (t.down_ns < 0) throw Failure("press " + std::to_string(i + 1) + " has no stamp");
    const double ms = static_cast<double>(t.down_ns - p.sent_ns) / 1e6;
    if (ms < 0) {
      throw Failure("press " + std::to_string(i + 1) + " (" + p.what + ") was stamped " +
                    std::to_string(-ms) + " ms before the subject sent it: not the same clock?");
    }
    late_ms.push_back(ms);
  }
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

}  // namespace

namespace {

// A missing bitmap: the box names it; Enter, and then Esc, close it and end the program.
void MissingBitmapBoxes(const ScenarioOptions& options, XSession& x, const std::string& program) {
  namespace fs = std::filesystem;
  const fs::path graphics = fs::u8path(options.folder + "/Графика");
  const fs::path ball = graphics / fs::u8path("Шарик.bmp");
  const fs::path aside = fs::u8path(options.folder + "/Шарик.bmp");

  fs::rename(ball, aside);
  for (const std::string key : {"Return", "Escape"}) {
    Program p(options.folder, program, options.artifacts + "/stderr-missing-" + key + ".txt",
              options.launcher);
    WaitForMessageBox(x, p, "for the missing bitmap", 20);
    x.Tap(key);
    CheckBoxClosed(x, key, "for the missing bitmap");
    int code = -1;
    if (!p.WaitEnd(5, &code)) throw Failure(program + " runs on after its start-up error");
    if (code != 1) throw Failure(program + " ended with " + std::to_string(code) + ", not 1");
    if (p.StandardError().find("Шарик.bmp") == std::string::npos) {
      throw Failure("the start-up error does not name the file: " + p.StandardError());
    }
    Log(key + " closed the start-up error's box; exit code 1");
  }
  fs::rename(aside, ball);
}

}  // namespace

void MissingBitmap(const ScenarioOptions& options, const std::string& program) {
  XSession x;
  MissingBitmapBoxes(options, x, program);
}

void MessageBoxes(const ScenarioOptions& options, const std::string& program) {
  namespace fs = std::filesystem;
  XSession x;
  MissingBitmapBoxes(options, x, program);

  // A report folder that cannot be made: a file stands in its place. The program is given a
  // home folder of its own, where «Сохранить отдельно» must put what it could not write.
  fs::remove_all(fs::u8path(ReportDir(options)));
  { std::ofstream(fs::u8path(ReportDir(options))) << "not a folder"; }
  const std::string home = fs::u8path(options.folder).parent_path().u8string() + "/home";
  fs::create_directories(fs::u8path(home));
  const char* own_home = std::getenv("HOME");
  const std::string kept_home = own_home ? own_home : "";
  setenv("HOME", home.c_str(), 1);
  ProgramRun pr{program, {}};
  const std::string name = "Иван Петров";
  Run run(options, x, pr, name, true);
  if (own_home) {
    setenv("HOME", kept_home.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  run.Start();
  run.ChooseTest(2);
  // Nobody answers. Space does nothing while a level runs, and goes on when it is done; after the
  // last level it tries to write the report, which fails with a message box.
  const std::time_t from = std::time(nullptr);
  const double until = Elapsed() + 120;
  while (x.DialogBoxes("Tavrik").empty()) {
    if (Elapsed() > until) throw Failure("the linear test never came to its report");
    run.Prog().CheckRunning("during the linear test");
    x.Tap("space");
    Pause(0.5);
  }
  const std::time_t to = std::time(nullptr);
  const std::string asking = "asking about the report that cannot be written";
  const Box box = WaitForMessageBox(x, run.Prog(), asking, 5);
  // Kept with the artifacts, to look at.
  SavePng(x.Grab(box), options.artifacts + "/report-failure-box.png");
  const std::string asked = run.Prog().StandardError();
  if (asked.find("Сохранено отдельно:") != std::string::npos) {
    throw Failure("the first message after the test is not the question:\n" + asked);
  }
  for (const std::string& file :
       {ReportFileName(2), PressRecordFileName(2), FrameRecordFileName(2)}) {
    CheckAskedAbout(asked, file, "");
  }
  Log("the box asks what to do with the three files that cannot be written");
  x.Tap("Escape");
  const Box saved_box = WaitForSavedSeparately(x, run.Prog(), asking);
  SavePng(x.Grab(saved_box), options.artifacts + "/saved-separately-box.png");
  const std::string err = run.Prog().StandardError();
  const std::string said = err.substr(err.find("Сохранено отдельно:"));
  x.Tap("Return");
  CheckBoxClosed(x, "Return", "saying where the files were saved");

  // The three parts whole in the home folder, each once in a file of its own, named with the
  // test's date and time, and the message names each. (The protocol's files go there too; its
  // own tests look at them.)
  const ReportFolder in_home = ReportFolder::Read(home);
  ReportFolder parts;  // by the name of the file each part belongs in
  for (const std::string& own :
       {ReportFileName(2), PressRecordFileName(2), FrameRecordFileName(2)}) {
    const std::size_t dot = own.rfind('.');
    const std::string stem = own.substr(0, dot) + " ", ext = own.substr(dot);
    int found = 0;
    for (const auto& [file, bytes] : in_home.files) {
      if (file.size() > stem.size() + ext.size() && file.compare(0, stem.size(), stem) == 0 &&
          file.compare(file.size() - ext.size(), ext.size(), ext) == 0) {
        parts.files[own] = bytes;
        ++found;
      }
    }
    if (found != 1) {
      throw Failure("the home folder holds " + std::to_string(found) + " side files of " + own +
                    ", not one: " + in_home.Listing());
    }
  }
  const std::string block =
      CheckAppendedBlock(ReportFolder{}, parts, 2, name, Results{}, Results{}, from, to);
  const std::string prefix = ToCp1251("Дата и время: ");
  const std::size_t line2 = block.find("\r\n") + 2 + prefix.size();
  const std::string date_time = block.substr(line2, block.find("\r\n", line2) - line2);
  for (const std::string& own :
       {ReportFileName(2), PressRecordFileName(2), FrameRecordFileName(2)}) {
    const std::string side = SideFileName(own, date_time);
    if (!in_home.files.count(side)) {
      throw Failure("no side file " + side + " in the home folder: " + in_home.Listing());
    }
    if (said.find(home + "/" + side) == std::string::npos) {
      throw Failure("the message does not name " + home + "/" + side + ":\n" + said);
    }
  }
  if (!AppendedRecordRows(ReportFolder{}, parts, PressRecordFileName(2), kPressRecordHeader)
           .empty()) {
    throw Failure("press rows for a test in which nothing was pressed");
  }
  CheckLevelRows(
      AppendedRecordRows(ReportFolder{}, parts, FrameRecordFileName(2), kFrameRecordHeader), 2,
      name, date_time);
  // What was written is not also on standard error.
  if (err.find("Испытание № 4    ,0 ,0 ,0 ,0 ,0 ,0 ,0 ,0 ,0 ,0 ") != std::string::npos) {
    throw Failure("the block saved in the home folder is on standard error too:\n" + err);
  }
  Log("Esc saved the block and both record files whole in the home folder, and the message "
      "names them; Return closed it");
  run.Quit();
}

// --- The pointer where it rests at start-up ------------------------------------------------------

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

void HandKeysOnEveryLayout(const ScenarioOptions& options, const std::string& program_name) {
  XSession x;
  if (x.ScreenWidth() != 800 || x.ScreenHeight() != 600) {
    throw Failure("the hand keys scenario needs an 800x600 screen, as the scripted subject does");
  }
  // The subject's desktop: US and Russian, Russian on.
  const int left_key = HandKeycode(x, kLeft), right_key = HandKeycode(x, kRight);
  SetLayoutCase(x, kLayouts[1], left_key, right_key);

  setenv("TAVRIK_TRACE_PRESSES", "1", 1);
  const std::string stderr_path = options.artifacts + "/stderr-" + program_name.substr(2) + ".txt";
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

  // The frames show pressed while the hand keys are held: every layout, every modifier.
  std::vector<SentPress> sent;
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

  // Level 1, every pass answered in the middle of its frame, each pass under the next layout
  // and modifier: every answer must score, as in the Russian layout.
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

  x.Tap("Escape");
  screens.WaitForAny(MenuWithPointer(screens, 400, 230, 1), "the menu after Esc", 10);
  const ReportFolder after = ReportFolder::Read(ReportDir(options));
  if (!after.files.empty())
    throw Failure("a test left with Esc wrote a report: " + after.Listing());
  CheckPressStamps(program.StandardError(), sent);
  QuitFromMenu(x, program);
}

}  // namespace e2e
