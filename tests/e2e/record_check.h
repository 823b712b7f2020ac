// The timing record files as a complete test must leave them, checked against what the scripted
// subject did and saw: a row for each of its presses with the outcome the plan gives it, signed
// errors that agree with the subject's own press times and its own sight of the moments, and a
// row for each level with its exact number of frames at 60 a second. The layout is written out
// here independently of the program's writer.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "report_check.h"
#include "subject.h"

namespace e2e {

// The header rows, CR LF included.
extern const char kPressRecordHeader[];
extern const char kFrameRecordHeader[];

// The rows of a record file's text (";" between fields, each line ended by CR LF, a quoted field
// may hold ";" and ""), each as its fields. `what` names the text in failures.
std::vector<std::vector<std::string>> CsvRows(const std::string& text, const std::string& what);

// A number as the record files write it: digits, a decimal comma, no thousands separator.
double RecordNumber(const std::string& text, const std::string& what);

// The rows appended to record file `file` between `before` and `after`: when the file is new, it
// must start with the byte-order mark and `header`, once. Throws Failure when old bytes changed.
std::string AppendedRecordRows(const ReportFolder& before, const ReportFolder& after,
                               const std::string& file, const std::string& header);

// The level rows of the same test: levels 1 to 4, each with its exact number of frames (10 cycles
// of 360 / speed for the moving tests; within what 20 flashes can take for the flash test), a
// pacing said, and a mean interval within 1 % of 16.667 ms, or above it by no more than the frames
// the level dropped can explain (a machine that stalls the program, as a missed refresh would).
// Returns each level's largest frame interval in milliseconds (index 1 to 4).
std::array<double, 5> CheckLevelRows(const std::string& rows, int test_kind,
                                     const std::string& name, const std::string& date_time);

// What a Windows program run under Wine may be held by, beyond what the program can see. A key
// reaches it through the wineserver and Wine's X11 driver, which now and then hand it on only with
// the next frame's event pump. And where Wine held the program for more than two frames at once,
// its drawing can reach the X server later than the program's stamp of it, and keys later than
// the subject sent them, for a while after, by up to that hold.
struct WineHolds {
  int presses_a_frame_late = 0;         // how many presses of a test may be a frame late
  std::array<double, 5> stall_ms = {};  // by level: its longest interval, if over two frames
};

// The holds allowed under Wine, from the level rows' largest intervals (CheckLevelRows).
WineHolds HoldsUnderWine(const std::array<double, 5>& largest_intervals);

// The press rows of one test by `name` (UTF-8), dated `date_time` as line 2 of its report block:
// one row per press of `subject`, in order, with its hand and planned outcome; a hit in the cycle
// the subject answered; the signed error within 2 ms and a frame of the subject's own (its press
// time against the moment it saw), with what the subject could not see allowed on top: sampling
// gaps beyond half a frame, and half of any time the ball took longer past the frame than its
// speed gives (the program held up by the machine there). A program under Wine may be later still
// by its `wine` holds.
void CheckPressRows(const std::string& rows, int test_kind, const std::string& name,
                    const std::string& date_time, const Subject& subject,
                    const WineHolds& wine = {});

}  // namespace e2e
