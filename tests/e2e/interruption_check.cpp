// The examiner's view of a stopped run, checked.
#include "interruption_check.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "failure.h"
#include "record_check.h"
#include "report_check.h"
#include "saving.h"

namespace e2e {

// Expected header of the file of stopped runs, ending in CRLF. Its nine semicolon-separated
// columns match row[0] to row[8] below. The comma inside the last column name is not a separator.
const char kInterruptionHeader[] =
    "Испытуемый;Дата и время;Уровень;Прерывание;Причина;Цикл;Кадров;Нажатий;Без клавиатуры, "
    "с\r\n";

namespace {

// The exact text row[4] must hold for a run stopped by losing the keyboard.
constexpr char kCause[] = "окно потеряло клавиатуру";

std::string ReadFile(const std::string& path) {
  // u8path lets paths with Cyrillic UTF-8 names open on every platform. The file is read as raw
  // bytes.
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) throw Failure("no file " + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The frames of one cycle of a moving test's level: the ball's phase goes round 360 degrees at
// the level's speed a frame, and the cycle changes with the frame that completes it.
int FramesPerCycle(int test_kind, int level) {
  // Phase speed in degrees a frame, indexed by test kind and level. Example: kind 1 level 2 gives
  // 360 / 2 = 180 frames a cycle, and kind 2 level 3 gives 360 / 5 = 72.
  static const double kSpeed[3][5] = {{0}, {0, 1.5, 2, 2.5, 3}, {0, 3, 4, 5, 6}};
  return static_cast<int>(std::lround(360 / kSpeed[test_kind][level]));
}

// The row's cycle and frames where the run stopped: frames the run can have shown between its
// Space and the loss of the keyboard, and the cycle those frames reach.
void CheckWhereItStopped(const std::vector<std::string>& row, int test_kind, const StoppedRun& run,
                         const std::string& what) {
  const double cycle = RecordNumber(row[5], what + " cycle");
  const double frames = RecordNumber(row[6], what + " frames");
  // Upper bound on frames, assuming 60 frames a second plus one. Example: 2.5 s between Space and
  // the loss gives 150 + 1 = 151.
  const double most = static_cast<double>(run.lost_ns - run.space_ns) / 1e9 * 60 + 1;
  if (frames < 1 || frames > most) {
    throw Failure(what + ": " + row[6] + " frames where the run stopped; from its Space to the " +
                  "loss of the keyboard it could show 1 to " + std::to_string(std::lround(most)));
  }
  // Kind 3 has no cycles to check, so only the frame range applies to it.
  if (test_kind != 3) {
    const int per_cycle = FramesPerCycle(test_kind, run.level);
    // Cycles count from 1. With 180 frames a cycle, 179 frames give cycle 1 and 180 frames give
    // cycle 2, so the completing frame already belongs to the next cycle.
    const int reached = static_cast<int>(frames) / per_cycle + 1;
    if (cycle != reached) {
      throw Failure(what + ": cycle " + row[5] + " where " + row[6] + " frames of " +
                    std::to_string(per_cycle) + " a cycle reach cycle " + std::to_string(reached));
    }
  }
}

// The row of the file of stopped runs; returns its seconds without the keyboard as written.
std::string CheckInterruptionRow(const std::string& report_dir, int test_kind,
                                 const std::string& name, const std::string& date_time,
                                 const StoppedRun& run) {
  const std::string file = InterruptionFileName(test_kind);
  const ReportFolder folder = ReportFolder::Read(report_dir);
  const std::string rows = AppendedRecordRows(ReportFolder{}, folder, file, kInterruptionHeader);
  const std::vector<std::vector<std::string>> parsed = CsvRows(rows, file);
  // The test stops exactly one run, so any other row count fails and shows all the rows.
  if (parsed.size() != 1) {
    throw Failure(file + " holds " + std::to_string(parsed.size()) +
                  " rows for the test's one stopped run:\n" + rows);
  }
  const std::vector<std::string>& row = parsed.front();
  const std::string what = file + " row";
  // Checks the row's fields in order: subject, date and time, level, interruption number 1 and the
  // cause.
  if (row.size() != 9 || row[0] != name || row[1] != date_time ||
      row[2] != std::to_string(run.level) || row[3] != "1" || row[4] != kCause) {
    throw Failure(what + " is not the first stopped run of level " + std::to_string(run.level) +
                  " of \"" + name + "\" at " + date_time + ", cause \"" + kCause + "\": " + rows);
  }
  CheckWhereItStopped(row, test_kind, run, what);
  if (RecordNumber(row[7], what + " presses") != run.presses) {
    throw Failure(what + ": " + row[7] + " presses, where the program's trace shows " +
                  std::to_string(run.presses) + " in the run before it stopped");
  }
  // Seconds must be written with a comma and exactly one decimal. They must also be within 0.5 s
  // of the time measured outside the program. Example: held 3.24 s accepts "3,2" but rejects "3.2"
  // and "3,24".
  static const std::regex one_decimal("[0-9]+,[0-9]");
  if (!std::regex_match(row[8], one_decimal) ||
      std::fabs(RecordNumber(row[8], what + " seconds") - run.held_s) > 0.5) {
    char held[16];
    // Formats the measured time only for the failure message.
    std::snprintf(held, sizeof held, "%.1f", run.held_s);
    throw Failure(what + ": \"" + row[8] + "\" seconds without the keyboard, where another " +
                  "window held it " + held + " s (one decimal after a comma, within 0,5 s)");
  }
  Log(file + ": the stopped run of level " + std::to_string(run.level) + ", cycle " + row[5] +
      ", " + row[6] + " frames, " + row[7] + " presses, " + row[8] + " s without the keyboard");
  // Returned as written, so the protocol page is searched for the very same text.
  return row[8];
}

void CheckProtocolSays(const std::string& report_dir, int test_kind, const std::string& name,
                       const std::string& date_time, const StoppedRun& run,
                       const std::string& seconds) {
  const std::string report = ReportFileName(test_kind);
  // The page name is the report name without its last four characters, then the sortable date and
  // time and the subject, inside the protocols folder.
  const std::string page = "Протоколы/" + report.substr(0, report.size() - 4) + " " +
                           SortableDateTime(date_time) + " " + name + ".html";
  const std::string sentence = "Уровень " + std::to_string(run.level) +
                               " прерван 1 раз (окно потеряло клавиатуру на " + seconds +
                               " с) и пройден заново";
  // A plain substring search of the raw HTML, so the sentence must appear unbroken by markup.
  if (ReadFile(report_dir + "/" + page).find(sentence) == std::string::npos) {
    throw Failure("the protocol page " + page + " does not say \"" + sentence + "\"");
  }
  Log(page + " says \"" + sentence + "\"");
}

void CheckSummaryCounts(const std::string& report_dir, const std::string& name,
                        const std::string& date_time) {
  std::string text = ReadFile(report_dir + "/Сводка.csv");
  // Drops a leading UTF-8 byte order mark so the first header cell matches by name.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  const std::vector<std::vector<std::string>> rows = CsvRows(text, "Сводка.csv");
  const std::vector<std::string>& header = rows.front();
  // header.size() marks a column as not found. If a name repeats, the last match wins.
  std::size_t who = header.size(), when = header.size(), count = header.size();
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == "Испытуемый") who = i;
    if (header[i] == "Дата и время") when = i;
    if (header[i] == "Прерываний") count = i;
  }
  if (count == header.size() || who == header.size() || when == header.size()) {
    throw Failure(
        "Сводка.csv has no column \"Прерываний\" (or none for the subject and the "
        "date and time) in its header");
  }
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    // Rows of the wrong width or of another test are skipped, and the first matching row decides
    // the check.
    if (row.size() != header.size() || row[who] != name || row[when] != date_time) continue;
    if (row[count] != "1") {
      throw Failure("Сводка.csv: the test of " + date_time + " has \"" + row[count] +
                    "\" in the column \"Прерываний\" for its one stopped run");
    }
    Log("Сводка.csv: 1 in the column \"Прерываний\" for the test of " + date_time);
    return;
  }
  throw Failure("Сводка.csv has no row for \"" + name + "\" at " + date_time);
}

}  // namespace

void CheckStoppedRunShown(const std::string& report_dir, int test_kind, const std::string& name,
                          const std::string& date_time, const StoppedRun& run) {
  // The seconds from the row check feed the protocol check. Each step throws on failure, so later
  // checks run only after earlier ones pass.
  const std::string seconds = CheckInterruptionRow(report_dir, test_kind, name, date_time, run);
  CheckProtocolSays(report_dir, test_kind, name, date_time, run, seconds);
  CheckSummaryCounts(report_dir, name, date_time);
}

}  // namespace e2e
