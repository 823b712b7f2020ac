// The examiner's message boxes on a bare X server: a missing bitmap at start-up, and a report
// that cannot be written at the end of a test, whose files «Сохранить отдельно» puts in the home
// folder.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "failure.h"
#include "image.h"
#include "record_check.h"
#include "report_check.h"
#include "saving.h"
#include "scenarios.h"
#include "session_run.h"
#include "steps.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A missing bitmap: the box names it; Enter, and then Esc, close it and end the program.
void MissingBitmapBoxes(const ScenarioOptions& options, XSession& x, const std::string& program) {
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

// A report folder that cannot be made: a file stands in its place. Returns a home folder of the
// program's own beside the start folder, where «Сохранить отдельно» must put what it could not
// write.
std::string MakeReportFolderUnwritable(const ScenarioOptions& options) {
  fs::remove_all(fs::u8path(ReportDir(options)));
  { std::ofstream(fs::u8path(ReportDir(options))) << "not a folder"; }
  const std::string home = fs::u8path(options.folder).parent_path().u8string() + "/home";
  fs::create_directories(fs::u8path(home));
  return home;
}

// The end of a test that nobody answers. Space does nothing while a level runs, and goes on when
// it is done; after the last level it tries to write the report, which fails with a message box.
void RunTestOut(XSession& x, Run& run) {
  const double until = Elapsed() + 120;
  while (x.DialogBoxes("Tavrik").empty()) {
    if (Elapsed() > until) throw Failure("the linear test never came to its report");
    run.Prog().CheckRunning("during the linear test");
    x.Tap("space");
    Pause(0.5);
  }
}

// The box asks about the three files of the linear test; Esc saves them apart, and the message
// after it, which says where, closes with Return. Both boxes are kept with the artifacts. Returns
// the program's standard error as it stood when that message came.
std::string SaveApart(const ScenarioOptions& options, XSession& x, Run& run) {
  const std::string asking = "asking about the report that cannot be written";
  const Box box = WaitForMessageBox(x, run.Prog(), asking, 5);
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
  x.Tap("Return");
  CheckBoxClosed(x, "Return", "saying where the files were saved");
  return err;
}

// The three parts whole in the home folder, each once in a file of its own, named with the
// test's date and time, and the message on standard error `err` names each. (The protocol's
// files go there too; its own tests look at them.) What was written is not also on standard
// error.
void CheckSavedInHome(const std::string& home, const std::string& name, const std::string& err,
                      std::time_t from, std::time_t to) {
  const std::string said = err.substr(err.find("Сохранено отдельно:"));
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
  const std::string date_time = DateTimeOf(block);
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
  if (err.find("Испытание № 4    ,0 ,0 ,0 ,0 ,0 ,0 ,0 ,0 ,0 ,0 ") != std::string::npos) {
    throw Failure("the block saved in the home folder is on standard error too:\n" + err);
  }
}

}  // namespace

void MissingBitmap(const ScenarioOptions& options, const std::string& program) {
  XSession x;
  MissingBitmapBoxes(options, x, program);
}

void MessageBoxes(const ScenarioOptions& options, const std::string& program) {
  XSession x;
  MissingBitmapBoxes(options, x, program);

  const std::string home = MakeReportFolderUnwritable(options);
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
  const std::time_t from = std::time(nullptr);
  RunTestOut(x, run);
  const std::time_t to = std::time(nullptr);
  const std::string err = SaveApart(options, x, run);
  CheckSavedInHome(home, name, err, from, to);
  Log("Esc saved the block and both record files whole in the home folder, and the message "
      "names them; Return closed it");
  run.Quit();
}

}  // namespace e2e
