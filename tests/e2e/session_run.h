// One start of a program, driven through the menu and its tests by the scripted subject: a test
// chosen and its name typed, a test abandoned with Esc, a test completed with its report block
// and timing record checked as the examiner finds them (whatever stands in the way of the record),
// and the program ended from the menu.
#pragma once

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "program.h"
#include "reference.h"
#include "report_check.h"
#include "scenarios.h"
#include "screens.h"
#include "subject.h"
#include "x_session.h"

namespace e2e {

// What happens beside the subject's answers while the levels of a complete test run: another
// window taking the keyboard, the desktop's own keys (scenario_keyboard_taken.cpp).
class LevelEvents {
 public:
  virtual ~LevelEvents() = default;
  // Before the subject's Space starts run `run` (1, then 2 after a stop, ...) of `level`; may set
  // the subject's WhileRunning, which is cleared after the run.
  virtual void BeforeRun(int level, int run, Subject& subject) = 0;
  // After the run: done, or `stopped`, the screen back where its Space was pressed. Throws when
  // that is not what had to happen; after a stop, returns once the program has the keyboard
  // again, so that the next Space reaches it.
  virtual void AfterRun(int level, int run, bool stopped) = 0;
};

class Run {
 public:
  // Starts `run.program`; `name` is typed at the first name screen when `first_name_typed_here`,
  // and stays for every test after it.
  Run(const ScenarioOptions& o, XSession& x, const ProgramRun& run, const std::string& name,
      bool first_name_typed_here);

  Program& Prog() { return program_; }

  // Waits for the menu, the pointer off every button.
  void Start();

  // From the menu to the name screen of `kind`, and on to the level 1 screen waiting for Space.
  void ChooseTest(int kind);

  // A flash test left with Esc after its first flash was answered: the menu returns and no
  // report is written.
  void Abandon();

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
  // read back as the examiner finds it. With `events`, what they make happen goes on beside the
  // levels, and a level whose run stopped is run again. Returns the test's date and time as line
  // 2 of its block gives them.
  std::string Complete(int kind, bool check_held_keys, Ending ending = Ending::kSpace,
                       Obstacle obstacle = Obstacle::kNone, LevelEvents* events = nullptr);

  static std::string EndingName(Ending ending);

  // Esc on the menu, which must end the program.
  void Quit();

 private:
  // What the four levels of a test scored, as the report block must show it.
  struct Played {
    Results left{}, right{};
    int left_total = 0, right_total = 0;
  };
  // The report folder once the test's files are written: all of it, and the test's own files
  // without the side files that the obstacle called for.
  struct Written {
    ReportFolder after, own;
    std::vector<std::string> side_files;
  };

  // The steps of a complete test.
  Played PlayLevels(int kind, Subject& subject, LevelEvents* events);
  void PlayLevel(int kind, int level, const Played& before, const std::array<int, 2>& level_before,
                 Subject& subject, LevelEvents* events);
  void EndTest(int kind, Ending ending, const ReportFolder& before);
  void AnswerQuestion(const std::string& press_file, Obstacle obstacle, const ReportFolder& before,
                      Program* holder);
  void CheckAfterTheEnd(Ending ending);
  Written ReadWritten(int kind, Obstacle obstacle, const ReportFolder& before);
  void KeepWithArtifacts(int kind, const Written& written);
  void CheckRecord(int kind, Obstacle obstacle, const ReportFolder& before, const Written& written,
                   const std::string& date_time, const Subject& subject);
  void TakeAwaySideFiles(const std::string& press_file, Obstacle obstacle, const Written& written);

  void Shot(const Image& screen, const std::string& name);
  // Starts hold_file.exe on `relative` (a path from the start folder) and waits until it holds
  // the file, as a spreadsheet holds the workbook it shows.
  std::unique_ptr<Program> Hold(const std::string& relative);
  // Tells hold_file.exe to let go, and waits until it has closed the file and ended.
  void Release(Program& holder);
  void TypeName(int kind);
  // On the screen waiting for Space a hand key shows its target frame pressed while it is held,
  // and counts nothing.
  void CheckHeldKeys(int kind);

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

}  // namespace e2e
