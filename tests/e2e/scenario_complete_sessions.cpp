// The complete sessions: every test kind by the scripted subject, in one start of a program or
// more, each level's result screen and each report block and timing record checked.
#include <string>
#include <vector>

#include "failure.h"
#include "saving.h"
#include "scenarios.h"
#include "session_run.h"
#include "steps.h"
#include "x_session.h"

namespace e2e {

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

}  // namespace e2e
