// The timing record's rows checked against the scripted subject.
#include "record_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <vector>

#include "failure.h"

namespace e2e {

// The press header has eleven semicolon-separated names, matching the 11 fields RowsByLevel
// requires of every press row. AppendedRecordRows expects this header right after the byte-order
// mark of a newly created file.
const char kPressRecordHeader[] =
    "Испытуемый;Дата и время;Уровень;Цикл;Рука;Итог;Кадр;Время, мс;Отклонение, мс;Отклонение, "
    "кадров;Фаза\r\n";
// Ten names, matching the 10 fields CheckLevelRows requires of each level row.
const char kFrameRecordHeader[] =
    "Испытуемый;Дата и время;Уровень;Кадров;Частота экрана, Гц;Темп;Средний интервал, мс;"
    "Стандартное отклонение, мс;Наибольший интервал, мс;Пропущено кадров\r\n";

namespace {

// The UTF-8 byte-order mark. A newly created record file must start with it, and it may appear
// only once.
constexpr char kBom[] = "\xEF\xBB\xBF";
// One frame at 60 per second is about 16.667 ms. The tolerances below are built from it and from
// its half, about 8.333 ms.
constexpr double kFrameMs = 1000.0 / 60;
// Presses of a test under Wine that may be a frame late (the README has how often it was seen).
constexpr int kPressesWineMayHold = 3;

using Fields = std::vector<std::string>;

}  // namespace

// Splits on CR LF first, so quoting never spans lines, then walks each line character by
// character. Empty text gives no rows, and an empty line gives one row of one empty field.
std::vector<Fields> CsvRows(const std::string& text, const std::string& what) {
  std::vector<Fields> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) throw Failure(what + ": the last line does not end in CR LF");
    const std::string line = text.substr(at, end - at);
    // Reached only when the text between two CR LF pairs holds a lone CR or LF, which would
    // otherwise end up inside a field.
    if (line.find_first_of("\r\n") != std::string::npos) {
      throw Failure(what + ": a line ends in a bare CR or LF: " + line);
    }
    // Every row starts with one field, so "a;;b" gives three fields with an empty middle one.
    Fields fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted) {
        // Inside quotes, a doubled quote stands for one literal quote, and both characters are
        // consumed.
        if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          fields.back() += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          fields.back() += c;
        }
      } else if (c == '"' && fields.back().empty()) {
        // A quote opens quoting only at the start of a field. A quote later in an unquoted field
        // is kept as an ordinary character.
        quoted = true;
      } else if (c == ';') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    rows.push_back(fields);
    // Skips the two bytes of CR LF to reach the start of the next line.
    at = end + 2;
  }
  return rows;
}

double RecordNumber(const std::string& text, const std::string& what) {
  // Accepts an optional minus sign, digits and at most one comma part. "12,5" and "-3" pass;
  // "1.5", "+3", "1 200" and ",5" throw.
  static const std::regex form("-?[0-9]+(,[0-9]+)?");
  if (!std::regex_match(text, form)) throw Failure(what + ": \"" + text + "\" is not a number");
  std::string dotted = text;
  // The comma becomes a dot so that strtod can read it: "12,5" is read as 12.5.
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  return std::strtod(dotted.c_str(), nullptr);
}

namespace {

std::string RowText(const Fields& f) {
  std::string text;
  // Rejoins the fields with ";" for failure messages. Quotes removed by CsvRows are not put back.
  for (const std::string& field : f) text += (text.empty() ? "" : ";") + field;
  return text;
}

void CheckIdentity(const Fields& f, std::size_t fields, const std::string& name,
                   const std::string& date_time, const std::string& what) {
  // The field count is checked first so that indexes 0 and 1 below exist.
  if (f.size() != fields) {
    throw Failure(what + ": " + std::to_string(f.size()) + " fields, not " +
                  std::to_string(fields) + ": " + RowText(f));
  }
  // Field 0 holds the subject's name and field 1 the date and time. Both must equal the report
  // block's values exactly.
  if (f[0] != name || f[1] != date_time) {
    throw Failure(what + " is for \"" + f[0] + "\" at " + f[1] + ", not \"" + name + "\" at " +
                  date_time + " as the report block: " + RowText(f));
  }
}

}  // namespace

std::string AppendedRecordRows(const ReportFolder& before, const ReportFolder& after,
                               const std::string& file, const std::string& header) {
  const auto old_it = before.files.find(file);
  // A file absent before counts as empty, so everything in it now is new.
  const std::string old_bytes = old_it == before.files.end() ? "" : old_it->second;
  const auto new_it = after.files.find(file);
  if (new_it == after.files.end()) {
    throw Failure("no record file " + file + " after the test; the report folder holds " +
                  after.Listing());
  }
  const std::string& bytes = new_it->second;
  // The old bytes must be a prefix of the new ones. A file that shrank below its old size also
  // fails here.
  if (bytes.compare(0, old_bytes.size(), old_bytes) != 0) {
    throw Failure(file + ": the rows of earlier tests changed");
  }
  std::string added = bytes.substr(old_bytes.size());
  // Only a file created by this test carries the mark and header. For a file that already existed,
  // the added part must be rows alone.
  if (old_bytes.empty()) {
    const std::string start = std::string(kBom) + header;
    if (added.compare(0, start.size(), start) != 0) {
      throw Failure(file + " was created without the byte-order mark and the header row \"" +
                    header + "\"; it starts with: " + added.substr(0, 300));
    }
    added.erase(0, start.size());
  }
  // Checked after the first mark and header are stripped, so any found here is a repeat.
  if (added.find(kBom) != std::string::npos) throw Failure(file + ": a second byte-order mark");
  if (added.find(header) != std::string::npos) throw Failure(file + ": a second header row");
  return added;
}

namespace {

// The press rows of one test sorted by level, each checked for its identity and its level.
std::array<std::vector<Fields>, 5> RowsByLevel(const std::string& rows, const std::string& file,
                                               const std::string& name,
                                               const std::string& date_time) {
  // Indexed by level 1 to 4, with index 0 left empty. Rows keep their file order within each
  // level.
  std::array<std::vector<Fields>, 5> by_level;
  for (const Fields& f : CsvRows(rows, file)) {
    CheckIdentity(f, 11, name, date_time, file + " row");
    // Levels outside 1 to 4 throw, which keeps the index below in range.
    const int level = static_cast<int>(RecordNumber(f[2], file + " level"));
    if (level < 1 || level > 4) throw Failure(file + ": level " + f[2]);
    by_level[static_cast<std::size_t>(level)].push_back(f);
  }
  return by_level;
}

const char* HandWord(Hand hand) {
  // Any hand other than kLeft gets the right-hand word, the text written in field 4 of a row.
  return hand == kLeft ? "левая" : "правая";
}

// The subject's presses of `level` that must have a row in `got`, in order. A press the program
// may have taken for an auto-repeat has a row only if the next one is its own: the same hand,
// ignored as it must be either way, and as far in time after the row before as the press was sent
// after the press before. The others are counted in `taken_for_repeats`.
std::vector<const PressRecord*> PressesWithRows(const Subject& subject, int level,
                                                const std::vector<Fields>& got,
                                                const std::string& file, int* taken_for_repeats) {
  // Kept presses and rows pair up in order, so presses.size() is the index of the row the next
  // kept press would match.
  std::vector<const PressRecord*> presses;
  for (const PressRecord& p : subject.Presses()) {
    if (p.level != level) continue;
    // The first press of a level is always kept, even if marked as a possible repeat, since no
    // earlier press exists for it to repeat.
    if (p.may_be_repeat && !presses.empty()) {
      const std::size_t next = presses.size();
      // Example: the press was sent 50 ms after the last kept one, and rows next-1 and next read
      // 1000 and 1048 ms. The gap of 48 ms is 2 ms off 50, under 20, so the row is this press's
      // own. A mismatched hand or outcome, missing times or no row at all count the press as taken
      // for a repeat.
      const bool own =
          next < got.size() && got[next][4] == HandWord(p.hand) &&
          got[next][5] == OutcomeText(p.expected) && !got[next][7].empty() &&
          !got[next - 1][7].empty() &&
          std::fabs(RecordNumber(got[next][7], file) - RecordNumber(got[next - 1][7], file) -
                    static_cast<double>(p.sent_ns - presses.back()->sent_ns) / 1e6) < 20;
      if (!own) {
        ++*taken_for_repeats;
        continue;
      }
    }
    presses.push_back(&p);
  }
  return presses;
}

// Each press beside its row, for failure messages.
std::string PressListing(const std::vector<const PressRecord*>& presses,
                         const std::vector<Fields>& got) {
  std::string listing;
  // Runs to the longer of the two lists, so a missing press or row shows as "(no press)" or "(no
  // row)" in its place.
  for (std::size_t i = 0; i < std::max(presses.size(), got.size()); ++i) {
    listing += "\n  " +
               (i < presses.size() ? presses[i]->Str() + " -> " + OutcomeText(presses[i]->expected)
                                   : std::string("(no press)")) +
               "\n      " + (i < got.size() ? RowText(got[i]) : std::string("(no row)"));
  }
  return listing;
}

// A row's hand, outcome and cycle against the press it records, and every number in it in the
// record's form. Returns the row's signed error in milliseconds.
double CheckRowOfPress(const Fields& f, const PressRecord& p, const std::string& what,
                       const std::string& listing) {
  const char* hand = HandWord(p.hand);
  // Field 4 holds the hand and field 5 the outcome. Both are compared against the planned outcome.
  if (f[4] != hand || f[5] != OutcomeText(p.expected)) {
    throw Failure(what + " says " + f[4] + ", " + f[5] + " for the subject's press " + p.Str() +
                  ", which must be " + hand + ", " + OutcomeText(p.expected) +
                  "; the level's presses and rows:" + listing);
  }
  // The cycle in field 3 is compared only for hits.
  if (p.expected == Outcome::kHit && RecordNumber(f[3], what + " cycle") != p.cycle) {
    throw Failure(what + ": a hit in cycle " + f[3] + " where the subject answered cycle " +
                  std::to_string(p.cycle) + ":" + listing);
  }
  if (f[7].empty() || f[8].empty() || f[9].empty()) {
    throw Failure(what +
                  ": no time or signed error for a press the program stamped: " + RowText(f));
  }
  // Fields 6, 7, 9 and 10 must each be a number in the record's form. Their values go unused, and
  // RecordNumber throws on an empty field.
  RecordNumber(f[6], what + " frame");
  RecordNumber(f[7], what + " time");
  RecordNumber(f[9], what + " error in frames");
  RecordNumber(f[10], what + " phase");
  // Field 8, the signed error, is the one value passed on to MomentsOfPress and the tally.
  return RecordNumber(f[8], what + " signed error");
}

// Of the subject's moments of the press's hand in `level`: the one the record measured from (the
// nearest to the press time less the recorded error) and the one nearest to the press.
struct PressMoments {
  // Both stay null when the subject saw no moment of this hand in the level.
  const SubjectMoment* from = nullptr;
  const SubjectMoment* nearest = nullptr;
};

PressMoments MomentsOfPress(const Subject& subject, int level, const PressRecord& p,
                            double error_ms) {
  // Example: a press sent at 5,000 ms with a recorded error of +30 ms implies that the program
  // measured from about 4,970 ms.
  const double implied = static_cast<double>(p.sent_ns) - error_ms * 1e6;
  const double sent = static_cast<double>(p.sent_ns);
  PressMoments found;
  for (const SubjectMoment& m : subject.Moments()) {
    if (m.level != level || m.hand != p.hand) continue;
    const double d = static_cast<double>(m.ns);
    // The strict less-than keeps the first of two equally near moments, in the subject's order.
    if (!found.from ||
        std::fabs(d - implied) < std::fabs(static_cast<double>(found.from->ns) - implied)) {
      found.from = &m;
    }
    if (!found.nearest ||
        std::fabs(d - sent) < std::fabs(static_cast<double>(found.nearest->ns) - sent)) {
      found.nearest = &m;
    }
  }
  return found;
}

// The record's signed errors against the subject's own, gathered over a test: a line for every
// press, the lines that disagree, and the differences for the summary.
struct ErrorTally {
  // One signed difference (record minus subject) per checked press, in check order, for the mean
  // and median.
  std::vector<double> diffs;
  // bad gathers the lines that fail the check. all gathers a line for every press, as context.
  std::string bad, all;
  int checked = 0, held_up = 0, taken_for_repeats = 0;
  int late_allowed = 0, late = 0;  // presses that may be, and were, stamped a frame late
  int in_stalls = 0;               // presses later still, within a hold of their level

  void Add(int level, std::size_t row, const Fields& f, const PressRecord& p, double error_ms,
           const PressMoments& moments, double stall_ms) {
    const SubjectMoment& from = *moments.from;
    // The subject's own signed error: its send time less the moment's time.
    const double own_ms = static_cast<double>(p.sent_ns - from.ns) / 1e6;
    // Only sampling uncertainty beyond half a frame widens the tolerance. An uncertainty of 10 ms
    // gives 10 − 8.333 = 1.667 ms, and 5 ms gives none.
    const double slack =
        std::max(0.0, static_cast<double>(from.uncertainty_ns) / 1e6 - kFrameMs / 2);
    const double held = static_cast<double>(from.held_ns) / 1e6;
    // Example: an uncertainty of 10 ms and no hold give 2 + 16.667 + 1.667 = 20.33 ms.
    const double tolerance = 2 + kFrameMs + slack + held;
    // Counts the moments in which the program was held up by more than half a frame. This count is
    // used for the summary only.
    if (held > kFrameMs / 2) ++held_up;
    const double diff = error_ms - own_ms;
    diffs.push_back(diff);
    ++checked;
    char line[400];
    std::snprintf(line, sizeof line,
                  "\n  level %d row %zu (%s, %s, frame %s at %s ms, %s frames): the record says "
                  "%+.1f ms, the subject saw %+.1f ms (moment known to %.1f ms, held up %.1f "
                  "ms): %+.1f ms apart",
                  level, row, f[4].c_str(), f[5].c_str(), f[6].c_str(), f[7].c_str(), f[9].c_str(),
                  error_ms, own_ms, static_cast<double>(from.uncertainty_ns) / 1e6, held, diff);
    all += line;
    // With the 20.33 ms tolerance, a diff of 25 ms is at most a frame late. It is accepted while
    // fewer than late_allowed presses have used this allowance; after that, the level's stall
    // allowance may cover it; otherwise it fails. Early errors beyond the tolerance get neither
    // allowance.
    if (diff > tolerance && diff <= tolerance + kFrameMs && late < late_allowed) {
      ++late;
      all += ", stamped a frame late";
    } else if (diff > tolerance && diff <= tolerance + stall_ms) {
      ++in_stalls;
      std::snprintf(line, sizeof line, ", within Wine's hold of %.1f ms in the level", stall_ms);
      all += line;
    } else if (std::fabs(diff) > tolerance) {
      bad += line;
      // The limit shown adds the level's stall allowance only for late errors, matching the
      // branches above.
      std::snprintf(line, sizeof line, ", more than %.1f", tolerance + (diff > 0 ? stall_ms : 0));
      bad += line;
    }
    const double to_nearest = std::fabs(static_cast<double>(p.sent_ns - moments.nearest->ns)) / 1e6;
    // Flags a measurement taken from a farther moment of the same hand when the nearest moment is
    // closer by more than the tolerance.
    if (moments.from != moments.nearest && std::fabs(own_ms) - to_nearest > tolerance) {
      std::snprintf(line, sizeof line,
                    "\n  level %d row %zu: measured from a moment %.1f ms away where one %.1f "
                    "ms away was nearer",
                    level, row, std::fabs(own_ms), to_nearest);
      bad += line;
    }
  }

  // Throws when any error disagreed; otherwise logs how close they were.
  void Report(const std::string& file) const {
    if (!bad.empty()) {
      throw Failure(file + ": signed errors that disagree with the subject's own:" + bad +
                    "\nevery press:" + all);
    }
    // Sorted by absolute value, so the element at size/2 is the median magnitude and the last
    // element is the largest. For an even count, size/2 picks the upper of the two middle
    // elements.
    std::vector<double> sorted = diffs;
    std::sort(sorted.begin(), sorted.end(),
              [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    double mean = 0;
    // Each term is divided by the count as it is added. With no diffs, the mean stays 0.
    for (double d : diffs) mean += d / static_cast<double>(diffs.size());
    char line[400];
    std::snprintf(
        line, sizeof line,
        "%s: %d rows, one per press with its planned outcome; signed errors against the "
        "subject's own: mean %+.1f ms, median |difference| %.1f ms, largest %.1f ms (%d moments "
        "the program was held up in); %d presses at once after another taken for repeats; %d "
        "of %d allowed stamped a frame late; %d later within a hold of their level",
        file.c_str(), checked, mean, sorted.empty() ? 0.0 : std::fabs(sorted[sorted.size() / 2]),
        sorted.empty() ? 0.0 : std::fabs(sorted.back()), held_up, taken_for_repeats, late,
        late_allowed, in_stalls);
    Log(line);
  }
};

}  // namespace

void CheckPressRows(const std::string& rows, int test_kind, const std::string& name,
                    const std::string& date_time, const Subject& subject, const WineHolds& wine) {
  const std::string file = PressRecordFileName(test_kind);
  // The rows of all levels are identity-checked before any level is compared with the subject.
  const std::array<std::vector<Fields>, 5> by_level = RowsByLevel(rows, file, name, date_time);
  ErrorTally tally;
  // The frame-late allowance is shared across all four levels of the test, not given per level.
  tally.late_allowed = wine.presses_a_frame_late;
  for (int level = 1; level <= 4; ++level) {
    const std::vector<Fields>& got = by_level[static_cast<std::size_t>(level)];
    const std::vector<const PressRecord*> presses =
        PressesWithRows(subject, level, got, file, &tally.taken_for_repeats);
    const std::string listing = PressListing(presses, got);
    // Row and press counts must match before rows are paired with presses by index.
    if (presses.size() != got.size()) {
      throw Failure(file + ": level " + std::to_string(level) + " has " +
                    std::to_string(got.size()) + " rows for the subject's " +
                    std::to_string(presses.size()) + " presses:" + listing);
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
      const PressRecord& p = *presses[i];
      const std::string what =
          file + " level " + std::to_string(level) + " row " + std::to_string(i + 1);
      const double error_ms = CheckRowOfPress(got[i], p, what, listing);
      const PressMoments moments = MomentsOfPress(subject, level, p, error_ms);
      // This is null only when no moment of this level and hand exists. The tally dereferences it,
      // so this check must come first.
      if (!moments.from) {
        throw Failure(what + ": the subject saw no moment of this hand in the level");
      }
      // The stall allowance is this level's own, zero unless HoldsUnderWine found a hold of over
      // two frames there.
      tally.Add(level, i + 1, got[i], p, error_ms, moments,
                wine.stall_ms[static_cast<std::size_t>(level)]);
    }
  }
  tally.Report(file);
}

std::array<double, 5> CheckLevelRows(const std::string& rows, int test_kind,
                                     const std::string& name, const std::string& date_time) {
  const std::string file = FrameRecordFileName(test_kind);
  const std::vector<Fields> got = CsvRows(rows, file);
  // Rows are taken in file order: row i is level i+1, and the level field is checked to agree.
  if (got.size() != 4) {
    throw Failure(file + ": " + std::to_string(got.size()) + " rows for the test's 4 levels:\n" +
                  rows);
  }
  // Indexed by test_kind, then level; row 0 and column 0 are unused. test_kind 3 takes the flash
  // range instead, so it never indexes this table.
  static const int kMovingFrames[3][5] = {
      {0, 0, 0, 0, 0}, {0, 2400, 1800, 1440, 1200}, {0, 1200, 900, 720, 600}};
  static const double kFlashSpeed[5] = {0, 4, 6, 8, 10};
  std::array<double, 5> largest_intervals{};
  for (int level = 1; level <= 4; ++level) {
    const Fields& f = got[static_cast<std::size_t>(level - 1)];
    const std::string what = file + " level " + std::to_string(level);
    CheckIdentity(f, 10, name, date_time, what);
    if (RecordNumber(f[2], what) != level) throw Failure(what + ": the row says level " + f[2]);
    const double frames = RecordNumber(f[3], what + " frames");
    if (test_kind != 3) {
      if (frames != kMovingFrames[test_kind][level]) {
        throw Failure(what + ": " + f[3] + " frames; 10 cycles of 360 / speed take " +
                      std::to_string(kMovingFrames[test_kind][level]));
      }
    } else {
      // Every flash waits at least 200 clock units dark; none lasts longer than 299 dark and
      // 249 shown.
      const double v = kFlashSpeed[level];
      // Example at speed 4: at least 20 × floor(200 / 4) = 1000 frames, at most 20 × (floor(548 /
      // 4) + 1) = 2760.
      const double least = 20 * std::floor(200 / v), most = 20 * (std::floor(548 / v) + 1);
      if (frames < least || frames > most) {
        throw Failure(what + ": " + f[3] + " frames, outside what 20 flashes take (" +
                      std::to_string(static_cast<int>(least)) + " to " +
                      std::to_string(static_cast<int>(most)) + ")");
      }
    }
    // Field 5, the pacing, is only required to be non-empty.
    if (f[5].empty()) throw Failure(what + ": the pacing is not said");
    const double mean = RecordNumber(f[6], what + " mean interval");
    const double sd = RecordNumber(f[7], what + " standard deviation");
    const double largest = RecordNumber(f[8], what + " largest interval");
    const double dropped = RecordNumber(f[9], what + " dropped frames");
    // The refresh rate may be left empty; when present, it must be a number.
    if (!f[4].empty()) RecordNumber(f[4], what + " refresh rate");
    // N frames have N − 1 intervals between them.
    const double intervals = frames - 1;
    // Written to 0.1 ms: 16.8 is within 1 % of 16.667, 16.9 is not.
    const bool within = std::fabs(mean - kFrameMs) <= kFrameMs / 100 + 0.05;
    // A stall holds the level as a missed refresh would; the frames around it still come at 60
    // a second. The excess of the mean must fit in the dropped intervals.
    const double excess = (mean - 0.05 - kFrameMs * 1.01) * intervals;
    // Only a mean above one frame can be explained by stalls. Dropped frames of more than a tenth
    // of the intervals rule stalls out.
    const bool stalls =
        mean > kFrameMs && dropped <= intervals / 10 && excess <= dropped * (largest - kFrameMs);
    char line[400];
    std::snprintf(line, sizeof line,
                  "%s: %.0f frames, refresh %s Hz, %s; intervals mean %.1f ms, deviation %.1f ms, "
                  "largest %.1f ms, %.0f dropped%s",
                  what.c_str(), frames, f[4].empty() ? "?" : f[4].c_str(), f[5].c_str(), mean, sd,
                  largest, dropped,
                  within ? "" : " (the machine stalled the program: the excess lies in them)");
    if (!within && !stalls) {
      throw Failure(std::string(line) + "; a mean interval must be within 1 % of 16.667 ms");
    }
    // Stored for stalled levels too, so HoldsUnderWine can see their holds.
    largest_intervals[static_cast<std::size_t>(level)] = largest;
    Log(line);
  }
  return largest_intervals;
}

WineHolds HoldsUnderWine(const std::array<double, 5>& largest_intervals) {
  WineHolds holds;
  // The frame-late allowance is a fixed count, whatever the intervals were.
  holds.presses_a_frame_late = kPressesWineMayHold;
  for (std::size_t level = 1; level <= 4; ++level) {
    // Only a level whose largest interval exceeded two frames, about 33.3 ms, gets a stall
    // allowance, equal to that whole interval. The other levels keep zero.
    if (largest_intervals[level] > 2 * kFrameMs) holds.stall_ms[level] = largest_intervals[level];
  }
  return holds;
}

}  // namespace e2e
