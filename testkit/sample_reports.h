// Report folders made up for the protocol's tests and benchmarks: the report block and the two
// record files of any number of complete tests, written in the program's formats with numbers
// from a fixed seed, so that every run has the same bytes. The answers scatter around the
// moment (more early than late), a few presses fall on a closed latch, and a level can be given
// dropped frames or the measuring pace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrik::protocol::sample {

struct Test {
  int kind = 2;  // 1 circular, 2 linear, 3 flash
  std::string subject = "Тест";
  std::string when = "11.12.2026 12:16:08";
  std::uint64_t seed = 1;
  int dropped_per_level = 0;
  bool measuring_first_level = false;
  // Runs stopped because the window lost the keyboard, all but the last of them in level 2 and
  // the last in level 3 (the record of the complete runs is the same either way).
  int interruptions = 0;
};

// A small deterministic generator (a 64-bit LCG), the same on every system.
class Numbers {
 public:
  explicit Numbers(std::uint64_t seed) : state_(seed * 2862933555777941757ULL + 3037000493ULL) {}
  double Next() {  // [0, 1)
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

struct Files {
  std::string block;                           // Windows-1251
  std::string presses, frames, interruptions;  // rows only, UTF-8
};

// The report block and the rows of both record files of `t`.
Files Make(const Test& t);

// The test's file names start with this: "Круговая", "Линейная" or "Вспышка".
const char* KindName(int kind);

// Writes the tests into `dir` (made when missing): blocks, press rows and frame rows appended to
// each kind's three files, headers once, and the stopped runs to a fourth where there are any.
void WriteFolder(const std::filesystem::path& dir, const std::vector<Test>& tests);

// `count` tests of every kind in turn by `subjects` people, a minute apart from 1 January 2026.
std::vector<Test> ManyTests(int count, int subjects);

// A lab's tests for its norms: `count` tests of every kind in turn by `persons` people (names of
// men and women, "Сергей Морозов 17"), who come back in a mixed order, a test every 97 minutes
// from 1 March 2026; every ninth test has a dropped frame on each level, and every eleventh had a
// level stopped and run again.
std::vector<Test> LabTests(int count, int persons);

// Испытуемые.csv for `tests` as an examiner keeps it: every name once in the order they first
// come, the columns in an order of the examiner's own and with a column of theirs (Тренер), a sex
// and a birth date that put the names in both sexes and every age band on the tests' dates. Some
// fields are left empty and some names have no row, as a real list has them; one date does not
// exist, one sex is neither м nor ж, and one name has a second row.
std::string SubjectsList(const std::vector<Test>& tests);

}  // namespace tavrik::protocol::sample
