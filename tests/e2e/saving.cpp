// The shared steps of saving.h.
#include "saving.h"

#include <cstdio>

#include <sys/wait.h>

#include "failure.h"
#include "screens.h"

namespace e2e {

// Looks every 0.05 s until DialogBoxes("Tavrik") gives exactly one box. Two or more boxes fail at
// once. Between looks the program must still be running, so if it ends, the wait stops early and
// does not run out the time.
Box WaitForMessageBox(XSession& x, Program& program, const std::string& when, double seconds) {
  const double until = Elapsed() + seconds;
  while (Elapsed() < until) {
    const std::vector<Box> boxes = x.DialogBoxes("Tavrik");
    if (boxes.size() == 1) {
      const Box& b = boxes[0];
      // A box that is found but reaches past any edge of the screen still fails. On an 800x600
      // screen, a box whose Right() is 810 fails.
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
  // Allows up to 100 looks 0.05 s apart, about 5 s, then looks once more, so a box that closes
  // during the last pause still passes.
  for (int i = 0; i < 100 && !x.DialogBoxes("Tavrik").empty(); ++i) Pause(0.05);
  if (!x.DialogBoxes("Tavrik").empty()) {
    throw Failure(key + " did not close the message box " + when);
  }
}

void CheckAskedAbout(const std::string& standard_error, const std::string& file,
                     const std::string& cause) {
  // The file is searched for only after this phrase, so a path named earlier on standard error
  // does not count.
  const std::size_t asked = standard_error.find("Не удалось записать");
  if (asked == std::string::npos) {
    throw Failure("no message that starts \"Не удалось записать\" for " + file +
                  "; standard error:\n" + standard_error);
  }
  // A file "a.csv" is searched for as "/a.csv: ", and the cause must start right after it. An
  // empty cause always matches, since comparing zero characters gives 0.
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

Box WaitForSavedSeparately(XSession& x, Program& program, const std::string& asking) {
  const double until = Elapsed() + 10;
  // Standard error is read again every 0.05 s. The 10 s wait for the box starts only once the text
  // appears, so the two waits together can take about 20 s.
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

std::vector<std::string> FilesMadeBeside(const ReportFolder& before, const ReportFolder& after,
                                         int kind) {
  std::vector<std::string> made;
  // Leaves out names that were already in before.files, this kind's report, press record and frame
  // record files, and any name ChangedByEveryTest accepts. The names left come out in the order of
  // after.files.
  for (const auto& [name, bytes] : after.files) {
    if (before.files.count(name) || name == ReportFileName(kind) ||
        name == PressRecordFileName(kind) || name == FrameRecordFileName(kind) ||
        ChangedByEveryTest(name)) {
      continue;
    }
    made.push_back(name);
  }
  return made;
}

std::string SideFileName(const std::string& file, const std::string& date_time) {
  const std::size_t dot = file.rfind('.');
  // Uses fixed positions of "dd.mm.yyyy HH:MM:SS": the year at 6–9, the month at 3–4, the day at
  // 0–1, the hours at 11–12, the minutes at 14–15 and the seconds at 17–18. The stem and extension
  // are split at the last dot.
  return file.substr(0, dot) + " " + date_time.substr(6, 4) + "-" + date_time.substr(3, 2) + "-" +
         date_time.substr(0, 2) + " " + date_time.substr(11, 2) + "-" + date_time.substr(14, 2) +
         "-" + date_time.substr(17, 2) + file.substr(dot);
}

std::string DateTimeOf(const std::string& block) {
  const std::string prefix = ToCp1251("Дата и время: ");
  // Skips the first "\r\n" and the prefix's length in CP1251 bytes without checking the prefix
  // text. The value runs up to the next "\r\n".
  const std::size_t line2 = block.find("\r\n") + 2 + prefix.size();
  return block.substr(line2, block.find("\r\n", line2) - line2);
}

void ReadRecordBack(const std::string& report_dir) {
  const std::string python = TAVRIK_PYTHON;
  // When the build found no Python, the check is skipped with a log line and does not fail.
  if (python.empty()) {
    Log("no Python 3 where the tests were built: the record files were not read back");
    return;
  }
  // Runs the checker twice, plainly and with --libreoffice. The 2>&1 keeps its errors in the
  // output that goes to the log or the failure.
  for (const std::string how : {"", "--libreoffice "}) {
    const std::string command =
        python + " " TAVRIK_RECORD_CHECK " " + how + "'" + report_dir + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw Failure("cannot run " + command);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = pclose(pipe);
    // A checker ended by a signal counts as code -1 and fails. Exit code 77 only logs, from either
    // pass.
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

}  // namespace e2e
