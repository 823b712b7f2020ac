// Protocol benchmark: what the protocol adds to the end of a test, and what tavrik-protocol takes
// to rebuild a large report folder.
//
//   ProtocolStep/1000    the end of a test with 1,000 earlier sessions in Сводка.csv (all of the
//                        same subject and test, the fullest page): the summary read, the test's
//                        rows read back, its figures, place among the lab's subjects, page,
//                        summary row, index and norm table made, and the five files written as
//                        the report writer writes them (appended under the lock, replaced by a
//                        rename)
//   ProtocolStepLab/10000  the same with 10,000 earlier tests of every kind by 1,000 persons and
//                        their list of subjects: the reference and the norms of a large lab
//   Rebuild/10000        a folder of 10,000 complete tests (3,333 or so of each kind, 100
//                        subjects, with their list): every file read, every protocol with its
//                        place, the summary, the norms and the index made, every file written as
//                        tavrik-protocol writes them
//
//   protocol_bench [--benchmark_filter=...]
// The folders are made under the system's temporary folder and removed afterwards.
#ifdef TAVRIK_HAVE_GOOGLE_BENCHMARK

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/csv.h"
#include "protocol/protocol.h"
#include "protocol/subjects.h"
#include "protocol/summary.h"
#include "report/output.h"
#include "report/report.h"
#include "testkit/sample_reports.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrik;
using namespace tavrik::protocol;

fs::path Scratch(const char* name) {
  const fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

bool Write(const ProtocolFile& f, const ReportIo& io) {
  WriteFailure failure;
  std::error_code ec;
  fs::create_directories(fs::u8path(f.path).parent_path(), ec);
  return f.replace ? ReplaceWhole(f.path, f.data, io, &failure)
                   : AppendWhole(f.path, f.header, f.data, io, &failure, f.upgrade);
}

// The end of a test after `summary` (Сводка.csv's text) in `dir`, with `subjects` as
// Испытуемые.csv (none when empty), the test itself being `test`'s.
void Step(benchmark::State& state, const fs::path& dir, const std::string& summary,
          const std::string& subjects, const sample::Test& now) {
  const std::string folder = dir.u8string() + "/";
  const sample::Files test = sample::Make(now);
  const ReportIo io = DefaultReportIo();
  const fs::path summary_path = dir / fs::u8path(kSummaryFile);
  const fs::path subjects_path = dir / fs::u8path(kSubjectsFile);
  if (!subjects.empty()) std::ofstream(subjects_path, std::ios::binary) << subjects;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(summary_path, std::ios::binary | std::ios::trunc) << summary;
    state.ResumeTiming();
    std::string text, list;
    ReadWholeFile(summary_path.u8string(), &text);
    ReadWholeFile(subjects_path.u8string(), &list);
    std::vector<ReadProblem> problems;
    const Session s =
        SessionOfTest(now.kind, test.block, test.presses, test.frames, "", 32, &problems);
    for (const ProtocolFile& f : ProtocolFiles(s, folder, text, list)) {
      if (!Write(f, io)) state.SkipWithError("a protocol file could not be written");
    }
  }
  state.counters["summary_kB"] = static_cast<double>(summary.size()) / 1024;
}

// The summary's text of `tests`.
std::string SummaryOf(const std::vector<sample::Test>& tests) {
  std::string summary = kUtf8Bom + SummaryHeaderText();
  for (const sample::Test& t : tests) {
    const sample::Files f = sample::Make(t);
    std::vector<ReadProblem> problems;
    const Session s = SessionOfTest(t.kind, f.block, f.presses, f.frames, "", 32, &problems);
    summary += SummaryRowText(MakeSummaryRow(s, ProtocolFileName(s)));
  }
  return summary;
}

void ProtocolStep(benchmark::State& state) {
  const int earlier = static_cast<int>(state.range(0));
  const fs::path dir = Scratch("tavrik_protocol_bench_step");
  // The earlier sessions, all of one subject and the linear test.
  std::vector<sample::Test> tests;
  for (int i = 0; i < earlier; ++i) {
    sample::Test t;
    t.subject = "Иван Петров";
    t.when = "01.01.2026 " + std::to_string(10 + i / 3600 % 10) + ":" +
             std::to_string(10 + i / 60 % 50) + ":" + std::to_string(10 + i % 50);
    t.seed = static_cast<std::uint64_t>(i + 1);
    tests.push_back(t);
  }
  sample::Test now;
  now.subject = "Иван Петров";
  Step(state, dir, SummaryOf(tests), "", now);
  fs::remove_all(dir);
}
BENCHMARK(ProtocolStep)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

void ProtocolStepLab(benchmark::State& state) {
  const int earlier = static_cast<int>(state.range(0));
  const fs::path dir = Scratch("tavrik_protocol_bench_lab");
  // A lab's earlier tests of every kind by 1,000 persons, with their list of subjects; the test
  // is a listed person's, placed among every person of its kind.
  const std::vector<sample::Test> tests = sample::ManyTests(earlier, 1000);
  sample::Test now = tests[1];
  now.when = "01.01.2030 10:00:00";
  Step(state, dir, SummaryOf(tests), sample::SubjectsList(tests), now);
  fs::remove_all(dir);
}
BENCHMARK(ProtocolStepLab)->Arg(10000)->Unit(benchmark::kMillisecond);

void Rebuild(benchmark::State& state) {
  const int tests = static_cast<int>(state.range(0));
  const fs::path dir = Scratch("tavrik_protocol_bench_rebuild");
  const std::vector<sample::Test> many = sample::ManyTests(tests, 100);
  sample::WriteFolder(dir, many);
  std::ofstream(dir / fs::u8path(kSubjectsFile), std::ios::binary) << sample::SubjectsList(many);
  const std::string folder = dir.u8string() + "/";
  for (auto _ : state) {
    std::vector<ReadProblem> problems;
    std::string cause, why;
    // Written as tavrik-protocol writes them.
    const int made = RebuildFolder(
        folder,
        [&](const ProtocolFile& f) {
          if (!RewriteFile(f.path, f.data, &why)) state.SkipWithError("a file was not written");
        },
        nullptr, &problems, &cause);
    // The list of subjects has an examiner's faults (subjects.h), which are named and read on.
    const bool clean = std::all_of(problems.begin(), problems.end(),
                                   [](const ReadProblem& p) { return p.file == kSubjectsFile; });
    if (made < 0 || !clean) state.SkipWithError("the folder did not read cleanly");
    state.counters["files"] = made;
  }
  fs::remove_all(dir);
}
BENCHMARK(Rebuild)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

#else  // Google Benchmark was not found when the build was configured.

#include <cstdio>

int main() {
  std::fprintf(stderr, "protocol_bench: built without Google Benchmark (libbenchmark-dev)\n");
  return 1;
}

#endif
