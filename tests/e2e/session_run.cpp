// The start of a program driven through its tests, of session_run.h.
#include "session_run.h"

#include <ctime>
#include <filesystem>
#include <fstream>

#include "failure.h"
#include "record_check.h"
#include "saving.h"
#include "steps.h"

namespace e2e {
namespace {

// The obstacles of another program holding the press record file.
bool Holds(Run::Obstacle obstacle) {
  return obstacle == Run::Obstacle::kHeldThenRetry ||
         obstacle == Run::Obstacle::kHeldSaveSeparately;
}

// The obstacles after which the press rows are saved apart, in a side file.
bool SavesApart(Run::Obstacle obstacle) {
  return obstacle == Run::Obstacle::kFolder || obstacle == Run::Obstacle::kHeldSaveSeparately;
}

}  // namespace

Run::Run(const ScenarioOptions& o, XSession& x, const ProgramRun& run, const std::string& name,
         bool first_name_typed_here)
    : options_(o),
      x_(x),
      program_(o.folder, run.program, StderrPath(o, run.program), o.launcher),
      reference_(o.folder, DepthOf(run.program)),
      screens_(x, reference_, program_, o.artifacts),
      name_(name),
      type_name_(first_name_typed_here),
      shots_(ScreenshotsWanted() && DepthOf(run.program) == 32) {}

void Run::Start() {
  // The pointer off every button first, so that the menu is fully known.
  x_.MoveMouse(700, 560);
  screens_.WaitFor(ScreenSetup::Menu(700, 560, 0), "the menu", 20);
  Log(program_.Name() + ": menu shown");
}

void Run::ChooseTest(int kind) {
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

void Run::Abandon() {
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

std::string Run::Complete(int kind, bool check_held_keys, Ending ending, Obstacle obstacle,
                          LevelEvents* events) {
  const std::string press_file = PressRecordFileName(kind);
  std::unique_ptr<Program> holder;
  if (Holds(obstacle)) holder = Hold("Отчет/" + press_file);
  ChooseTest(kind);
  if (check_held_keys) CheckHeldKeys(kind);
  Subject subject(screens_);
  if (shots_) subject.ShootRunningAs(std::string("running-") + TestName(kind));
  const Played played = PlayLevels(kind, subject, events);

  const std::string blocked = ReportDir(options_) + "/" + press_file;
  if (obstacle == Obstacle::kFolder) {
    std::filesystem::create_directory(std::filesystem::u8path(blocked));
  }
  const ReportFolder before = ReportFolder::Read(ReportDir(options_));
  const std::time_t from = std::time(nullptr);
  EndTest(kind, ending, before);
  const std::time_t to = std::time(nullptr);
  if (obstacle != Obstacle::kNone) AnswerQuestion(press_file, obstacle, before, holder.get());
  CheckAfterTheEnd(ending);

  Pause(0.2);  // anything written after the first bytes would show now
  const Written written = ReadWritten(kind, obstacle, before);
  const std::string block =
      CheckAppendedBlock(before, written.own, kind, name_, played.left, played.right, from, to);
  Log(program_.Name() + ": " + TestName(kind) + " report block appended to " +
      ReportFileName(kind) + " as expected (" + std::to_string(played.left_total) + " left and " +
      std::to_string(played.right_total) + " right hits) after " + EndingName(ending));
  KeepWithArtifacts(kind, written);
  const std::string date_time = DateTimeOf(block);
  CheckRecord(kind, obstacle, before, written, date_time, subject);
  TakeAwaySideFiles(press_file, obstacle, written);
  return date_time;
}

// The four levels by the plan of the test kind, each level's result screen checked.
Run::Played Run::PlayLevels(int kind, Subject& subject, LevelEvents* events) {
  const TestPlan plan = PlanFor(kind);
  Played played;
  std::array<int, 2> level_before{};  // the hits of the level before, as its done screen shows
  for (int level = 1; level <= 4; ++level) {
    const LevelPlan& lp = plan.levels[level];
    PlayLevel(kind, level, played, level_before, subject, events);
    const int l = lp.Hits(kLeft), r = lp.Hits(kRight);
    level_before = {l, r};
    played.left_total += l;
    played.right_total += r;
    for (int c = 1; c <= 10; ++c) {
      played.left[level][c] = LevelPlan::Scores(lp.hand[kLeft][c - 1]);
      played.right[level][c] = LevelPlan::Scores(lp.hand[kRight][c - 1]);
    }
    const Image done = screens_.WaitFor(
        ScreenSetup::LevelDone(kind, level, l, r, played.left_total, played.right_total),
        "the end of level " + std::to_string(level) + " (" + std::to_string(l) + " and " +
            std::to_string(r) + " hits, totals " + std::to_string(played.left_total) + " and " +
            std::to_string(played.right_total) + ")",
        10);
    if (kind == 2 && level == 1) Shot(done, "level-done");
    if (kind == 2 && level == 4) Shot(done, "test-done");
    Log(program_.Name() + ": " + TestName(kind) + " level " + std::to_string(level) + " shows " +
        std::to_string(l) + "-10 and " + std::to_string(r) + "-10 as planned");
  }
  return played;
}

// One level by its plan, run by the subject until a run of it is done. A run that stops must be
// one that `events` called for, and must have brought back the screen its Space was pressed on,
// with the figures it showed then; the next Space runs the level again.
void Run::PlayLevel(int kind, int level, const Played& before,
                    const std::array<int, 2>& level_before, Subject& subject, LevelEvents* events) {
  const LevelPlan& lp = PlanFor(kind).levels[level];
  for (int run = 1;; ++run) {
    if (events) events->BeforeRun(level, run, subject);
    const LevelEnd end = subject.RunLevel(kind, level, lp, before.left_total, before.right_total);
    subject.WhileRunning(nullptr);
    if (events) events->AfterRun(level, run, end == LevelEnd::kStopped);
    if (end == LevelEnd::kDone) return;
    if (!events) {
      throw Failure("level " + std::to_string(level) +
                    " stopped, the screen back where its Space was pressed, while nothing took "
                    "the keyboard; standard error:\n" +
                    program_.StandardError());
    }
    const ScreenSetup back =
        level == 1 ? ScreenSetup::Ready(kind, 1, 0, 0)
                   : ScreenSetup::LevelDone(kind, level - 1, level_before[0], level_before[1],
                                            before.left_total, before.right_total);
    screens_.WaitFor(back,
                     "the screen level " + std::to_string(level) +
                         " was started from, as it was then, after its run stopped",
                     10);
    Log(program_.Name() + ": level " + std::to_string(level) + " run " + std::to_string(run) +
        " stopped; the screen its Space was pressed on is back as it was");
  }
}

// Leaves the finished test by `ending` and waits until the report file has changed from what
// `before` holds.
void Run::EndTest(int kind, Ending ending, const ReportFolder& before) {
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
}

// The examiner's question about the press record file that the obstacle kept from being
// written, answered: «Повторить» once the holder has let go, or «Сохранить отдельно».
void Run::AnswerQuestion(const std::string& press_file, Obstacle obstacle,
                         const ReportFolder& before, Program* holder) {
  const bool held = Holds(obstacle);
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

// After Space the menu is back, with no message box on it; after closing the window or SIGTERM
// the program has ended with exit code 0.
void Run::CheckAfterTheEnd(Ending ending) {
  if (ending == Ending::kSpace) {
    screens_.WaitFor(ScreenSetup::Menu(400, static_cast<float>(menu_y_), menu_button_),
                     "the menu after the report", 10);
    if (!x_.DialogBoxes("Tavrik").empty()) {
      throw Failure("a message box is shown on the menu after the report; standard error:\n" +
                    program_.StandardError());
    }
    return;
  }
  int code = -1;
  if (!program_.WaitEnd(10, &code)) {
    throw Failure(program_.Name() + " still runs 10 s after " + EndingName(ending));
  }
  if (code != 0) {
    throw Failure(program_.Name() + " ended with exit code " + std::to_string(code) + " after " +
                  EndingName(ending) + "; its standard error:\n" + program_.StandardError());
  }
}

// The report folder as the test left it. The side files apart, the folder must hold what it would
// have held without the obstacle; the obstacles that save apart make one side file, the others
// none.
Run::Written Run::ReadWritten(int kind, Obstacle obstacle, const ReportFolder& before) {
  Written w;
  w.after = ReportFolder::Read(ReportDir(options_));
  w.side_files = FilesMadeBeside(before, w.after, kind);
  w.own = w.after;
  for (const std::string& side : w.side_files) w.own.files.erase(side);
  const bool separately = SavesApart(obstacle);
  if (w.side_files.size() != (separately ? 1u : 0u)) {
    throw Failure(std::to_string(w.side_files.size()) + " side files made where " +
                  (separately ? "the press rows alone went to one" : "none belongs") +
                  "; the report folder holds " + w.after.Listing());
  }
  return w;
}

// The side files and the record files, kept with the artifacts to look at whatever the checks
// after this find.
void Run::KeepWithArtifacts(int kind, const Written& written) {
  std::vector<std::string> kept = written.side_files;
  kept.push_back(PressRecordFileName(kind));
  kept.push_back(FrameRecordFileName(kind));
  for (const std::string& f : kept) {
    if (!written.after.files.count(f)) continue;
    std::ofstream(std::filesystem::u8path(options_.artifacts + "/" + f), std::ios::binary)
        << written.after.files.at(f);
  }
}

// The rows of the test's timing record, dated as line 2 of its block: the press rows in their own
// file or, saved apart, whole in a side file named after the test's date and time that the
// message names; the level rows in their own file.
void Run::CheckRecord(int kind, Obstacle obstacle, const ReportFolder& before,
                      const Written& written, const std::string& date_time,
                      const Subject& subject) {
  const std::string press_file = PressRecordFileName(kind);
  std::string press_rows;
  if (SavesApart(obstacle)) {
    const std::string& side = written.side_files.front();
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
    press_rows = AppendedRecordRows(ReportFolder{}, written.after, side, kPressRecordHeader);
    Log(program_.Name() + ": the press rows are in the side file " + side);
  } else {
    press_rows = AppendedRecordRows(before, written.own, press_file, kPressRecordHeader);
  }
  // The level rows first: under Wine their longest intervals say how long Wine held the program.
  const std::array<double, 5> largest_intervals = CheckLevelRows(
      AppendedRecordRows(before, written.own, FrameRecordFileName(kind), kFrameRecordHeader), kind,
      name_, date_time);
  CheckPressRows(press_rows, kind, name_, date_time, subject,
                 options_.launcher.empty() ? WineHolds{} : HoldsUnderWine(largest_intervals));
  if (obstacle == Obstacle::kHeldSaveSeparately &&
      written.own.files.at(press_file) != before.files.at(press_file)) {
    throw Failure(press_file + " changed although its rows were saved separately");
  }
  if (obstacle == Obstacle::kHeldThenRetry) {
    Log(program_.Name() + ": «Повторить» wrote every press row to " + press_file + " once");
  }
}

// Checked, and kept with the artifacts: the side files are taken away so that the folder is read
// back at the end as the record's readers know it, one press record per test kind; and so is the
// folder that stood where the press record belongs, which nothing may have been written into.
void Run::TakeAwaySideFiles(const std::string& press_file, Obstacle obstacle,
                            const Written& written) {
  for (const std::string& side : written.side_files) {
    std::filesystem::remove(std::filesystem::u8path(ReportDir(options_) + "/" + side));
  }
  if (obstacle == Obstacle::kFolder) {
    const std::string blocked = ReportDir(options_) + "/" + press_file;
    if (!std::filesystem::is_empty(std::filesystem::u8path(blocked))) {
      throw Failure("something was written into the folder that stands where " + press_file +
                    " belongs");
    }
    std::filesystem::remove(std::filesystem::u8path(blocked));
  }
}

std::string Run::EndingName(Ending ending) {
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

void Run::Quit() {
  QuitFromMenu(x_, program_);
}

void Run::Shot(const Image& screen, const std::string& name) {
  if (!shots_ || shots_taken_.count(name)) return;
  shots_taken_.insert(name);
  screens_.Screenshot(screen, name);
}

std::unique_ptr<Program> Run::Hold(const std::string& relative) {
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

void Run::Release(Program& holder) {
  std::ofstream(std::filesystem::u8path(options_.folder + "/" + kReleaseFile)) << "now\n";
  int code = -1;
  if (!holder.WaitEnd(10, &code)) throw Failure("hold_file.exe did not let go within 10 s");
  if (code != 0 || holder.StandardError().find("released ") == std::string::npos) {
    throw Failure("hold_file.exe ended with exit code " + std::to_string(code) +
                  "; its standard error:\n" + holder.StandardError());
  }
  Log("hold_file.exe let go of the file");
}

void Run::TypeName(int kind) {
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

void Run::CheckHeldKeys(int kind) {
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

}  // namespace e2e
