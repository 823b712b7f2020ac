// What the examiner is told of a level's run that stopped because the window lost the keyboard:
// its row in the test's file of stopped runs ("Линейная-прерывания.csv"), the sentence on the
// test's protocol page, and the count in the protocol's summary. The layout is written out here
// independently of the program's writer.
#pragma once

#include <cstdint>
#include <string>

namespace e2e {

// The header row of the file of stopped runs, CR LF included.
extern const char kInterruptionHeader[];

// A stopped run as the driver saw it.
struct StoppedRun {
  int level = 0;
  std::int64_t space_ns = 0;  // just before the Space that started the run was sent
  std::int64_t lost_ns = 0;   // the program's trace: when the window lost the keyboard
  std::int64_t back_ns = 0;   // and when it had it back
  int presses = 0;            // presses the program traced in the run before it stopped
  double held_s = 0;          // how long the other window held the keyboard
};

// The one stopped run of the test of `test_kind` by `name` (UTF-8) dated `date_time` ("dd.mm.yyyy
// HH:MM:SS", as line 2 of its block), in the report folder `report_dir`:
//  - the file of stopped runs (UTF-8 with a byte-order mark, ";" between fields, CR LF, the
//    header once) holds one row for it: its level, interruption 1, the cause "окно потеряло
//    клавиатуру", the cycle and the frames where it stopped, the presses it had taken, and the
//    seconds without the keyboard with one decimal after a comma, within 0.5 s of `held_s`;
//  - the test's protocol page ("Протоколы/<Test> <yyyy-mm-dd HH-MM-SS> <name>.html") says
//    "Уровень N прерван 1 раз (окно потеряло клавиатуру на <seconds> с) и пройден заново";
//  - the test's row in "Сводка.csv" holds 1 in the column "Прерываний".
void CheckStoppedRunShown(const std::string& report_dir, int test_kind, const std::string& name,
                          const std::string& date_time, const StoppedRun& run);

}  // namespace e2e
