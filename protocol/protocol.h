// The protocol's files of a finished test, as data for the report writer to save, and the
// rebuilding of every protocol of a report folder from its record files.
//
//   Отчет/Сводка.csv                    one row per completed test, appended (header once)
//   Отчет/Протоколы/<Test> <when> <name>.html   the test's protocol, replaced whole
//   Отчет/Протоколы.html                the index, made again from the summary, replaced whole
//   Отчет/Нормы.html, Отчет/Нормы.csv   the lab's norm table (norms.h), made again, replaced whole
//   Отчет/Испытуемые.csv                the list of subjects (subjects.h): only read here; made by
//                                       the rebuild when it is missing, never rewritten
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/records.h"
#include "protocol/session.h"

namespace tavrik::protocol {

// Names in the report folder (UTF-8).
extern const char kSummaryFile[];  // "Сводка.csv"
extern const char kIndexFile[];    // "Протоколы.html"
extern const char kProtocolDir[];  // "Протоколы"

// A file to write: `data` appended whole, with `header` in front when the file is new or empty,
// or, with `replace`, the whole file replaced by `data`.
struct ProtocolFile {
  std::string path;
  std::string header;
  std::string data;
  bool replace = false;
  // For an appended file whose earlier versions had other columns: given the file as it stands,
  // the whole of it laid out anew (header included), or empty when it needs nothing. The writer
  // asks under the lock it appends under, so that no other station's row can be lost.
  std::string (*upgrade)(std::string_view current) = nullptr;
};

// A finished test from what the report writer has built for it: the block (Windows-1251), the
// press, frame and interruption rows (without headers), and the program's colour depth.
Session SessionOfTest(int test_kind, std::string_view block_cp1251, std::string_view press_rows,
                      std::string_view frame_rows, std::string_view interruption_rows,
                      int bits_per_pixel, std::vector<ReadProblem>* problems);

// The files of a finished test: the summary's row, the protocol, the index and the norm table's
// two files. `report_dir` ends in '/'; `summary_text` is Сводка.csv as it is now (empty when there
// is none), which the index, the test's reference and the norms are made from together with this
// test; `subjects_text` is Испытуемые.csv (empty when there is none).
std::vector<ProtocolFile> ProtocolFiles(const Session& s, const std::string& report_dir,
                                        std::string_view summary_text,
                                        std::string_view subjects_text = {});

// The whole of a file, or false when it cannot be read (a missing file reads as empty, true).
bool ReadWholeFile(const std::string& path, std::string* text);

// Rebuilds Сводка.csv, every protocol, the norm table and the index of `report_dir` (ending in
// '/') from its report and record files; programs of earlier rows are kept from the old summary.
// Each file goes to `write` as soon as it is made (the summary first, the list of subjects when it
// is missing, then the protocols, the norm table, the index last), so that the pages of a large
// folder are never all in memory at once. The names of the summary that an existing list of
// subjects lacks, and its rows that cannot be read, go to `problems`. `progress` (may be empty) is
// told (done, total) now and then; what cannot be read goes to `problems` and is skipped.
// Returns the number of files made, or -1 with `cause` set when the folder cannot be read.
int RebuildFolder(const std::string& report_dir,
                  const std::function<void(const ProtocolFile&)>& write,
                  const std::function<void(int, int)>& progress, std::vector<ReadProblem>* problems,
                  std::string* cause);

}  // namespace tavrik::protocol
