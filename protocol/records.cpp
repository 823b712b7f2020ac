// Reading a test's record rows and report blocks back.
#include "protocol/records.h"

#include <initializer_list>

#include "codepage/cp1251.h"
#include "protocol/csv.h"

namespace tavrik::protocol {

namespace {

bool WhenIsWellFormed(const std::string& when) {
  static const char kPattern[] = "dd.dd.dddd dd:dd:dd";
  // Checks the shape only. Each 'd' position must hold an ASCII digit and every other position
  // must hold exactly the pattern's character. The digits are not range-checked, so a day or month
  // of 99 passes.
  if (when.size() != sizeof kPattern - 1) return false;
  // The length check above stops a text of any other length before this loop, so `when[i]` and
  // `kPattern[i]` never go past the 19 pattern characters (`sizeof` counts the terminator, hence
  // the `- 1`).
  for (std::size_t i = 0; i < when.size(); ++i) {
    if (kPattern[i] == 'd' ? (when[i] < '0' || when[i] > '9') : when[i] != kPattern[i]) {
      return false;
    }
  }
  return true;
}

// Reads the rows of a record text whose header is `header`; `take` turns the fields of one row
// into the caller's row or says what is wrong with them.
template <typename Row, typename Take>
std::vector<Row> ReadRows(std::string_view text, const std::string& file, bool has_header,
                          const std::vector<std::string>& header,
                          std::vector<ReadProblem>* problems, Take take) {
  std::vector<Row> out;
  // `first` is true until any row has been seen. `foreign` is set once by a wrong header and makes
  // every later row return at once, so a foreign file costs one problem, not one per row.
  bool first = true, foreign = false;
  ForEachCsvRow(text, [&](CsvRow& r) {
    if (foreign) return;
    // Only with `has_header` is the first row compared with the header and then dropped, whether
    // it matched or not. Without it the first row is data like the rest.
    if (first && has_header) {
      first = false;
      if (r.fields != header) {
        problems->push_back({file, r.line, "заголовок не тот, что пишет программа: файл пропущен"});
        foreign = true;
      }
      return;
    }
    first = false;
    // The field count is checked before `take` runs, so the lambdas can index every field the
    // header has without bounds checks of their own.
    if (r.fields.size() != header.size()) {
      problems->push_back({file, r.line,
                           "полей " + std::to_string(r.fields.size()) + " вместо " +
                               std::to_string(header.size()) + ": строка пропущена"});
      return;
    }
    Row row;
    std::string what;
    // Field 1 is "Дата и время" in all three headers, so its form is checked here once and `take`
    // is not called for a row that fails it.
    if (!WhenIsWellFormed(r.fields[1])) {
      what = "дата и время не в виде дд.мм.гггг чч:мм:сс";
    } else {
      what = take(r.fields, &row);
    }
    // `take` returns an empty text when the row is good and the reason otherwise; the reason gets
    // the common suffix.
    if (!what.empty()) {
      problems->push_back({file, r.line, what + ": строка пропущена"});
      return;
    }
    // The subject and time are moved out only after `take` has read the fields, and `r.fields` is
    // not read again for this row.
    row.subject = std::move(r.fields[0]);
    row.when = std::move(r.fields[1]);
    out.push_back(std::move(row));
  });
  return out;
}

// The value of `values` whose text is `text`.
template <typename Value>
bool OneOf(const std::string& text, std::initializer_list<Value> values,
           const char* (*text_of)(Value), Value* value) {
  // Compares `text` with each candidate's text in the order given, and the first match wins. When
  // nothing matches, `*value` is left untouched and false is returned.
  for (const Value v : values) {
    if (text == text_of(v)) {
      *value = v;
      return true;
    }
  }
  return false;
}

bool Level(const std::string& text, int* level) {
  // Accepts only a whole number from 1 to `kLevelCount`; anything outside that range fails like a
  // non-number.
  return ParseWhole(text, level) && *level >= 1 && *level <= kLevelCount;
}

// An optional number: empty is "not given".
bool Optional(const std::string& text, bool* given, double* value) {
  *given = !text.empty();
  // An empty field gives true with `*given` false and leaves `*value` as it was, so the row's
  // default of 0 stays.
  return text.empty() || ParseDecimal(text, value);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The loop stops when `start` reaches the end, so a final newline adds no empty last line, while
  // blank lines between are kept. For example "a\r\n\r\nb\n" gives "a", "", "b". The block reader
  // relies on those empty lines.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Strips one trailing '\r' so that CRLF and LF texts split alike.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// The kind's file stem followed by `suffix`; empty for a value that is no kind.
std::string KindFile(int test_kind, const char* suffix) {
  const TestKindInfo* kind = FindTestKind(test_kind);
  // `FindTestKind` gives null for a value that is no kind, and the name is then empty whatever the
  // suffix.
  return kind ? kind->file_stem + std::string(suffix) : std::string();
}

// Used both to join two pacings in `PacingText` and to split them in `PacedByMeasuring`, so the
// two stay in step only while they share this one text.
constexpr char kPacingChanged[] = ", затем ";

std::string PacingKindText(const FramePacing& p) {
  switch (p.kind) {
    case FramePacing::Kind::kVsync: {
      // A frame on every refresh (or a count of 0 or less) is named as plain vertical sync. For n
      // = 3 the text is "…, кадр на 3 обновления экрана".
      if (p.refreshes_per_frame <= 1) return "вертикальная синхронизация";
      const int n = p.refreshes_per_frame;
      // 2, 3, 4 обновления; 5 and more обновлений (the refresh rates stop well before 21).
      return "вертикальная синхронизация, кадр на " + std::to_string(n) +
             (n <= 4 ? " обновления" : " обновлений") + " экрана";
    }
    case FramePacing::Kind::kTimer:
      return "таймер 60 Гц";
    case FramePacing::Kind::kMeasuring:
      return kPacingMeasuring;
    // `kUnknown`, like any value the switch does not name, ends in the empty text that
    // `PacingText` treats as not known.
    case FramePacing::Kind::kUnknown:
      break;
  }
  return "";
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  // When `s` is shorter than `prefix`, the compared part is shorter and unequal, so this gives
  // false without reading past `s`.
  return s.compare(0, prefix.size(), prefix) == 0;
}

// One row of results, "Испытание № i    ,1 ,0 ...": the ten cells into `hits`.
bool ResultRow(const std::string& line, int level, bool* hits) {
  // The prefix is made in Windows-1251 because the block lines are compared undecoded. The number
  // is followed by four spaces.
  const std::string prefix = Utf8ToCp1251("Испытание № ") + std::to_string(level) + "    ";
  if (!StartsWith(line, prefix)) return false;
  std::size_t at = prefix.size();
  for (int cycle = 0; cycle < kCyclesPerLevel; ++cycle) {
    // Each cell is exactly three characters, ',', '0' or '1', then a space. The bound is checked
    // before the three characters are read.
    if (at + 3 > line.size() || line[at] != ',' || line[at + 2] != ' ') return false;
    if (line[at + 1] != '0' && line[at + 1] != '1') return false;
    // Cells are stored as they are read, so a row rejected part way leaves earlier cells set; the
    // caller drops such a block whole.
    hits[cycle] = line[at + 1] == '1';
    at += 3;
  }
  // The line must end right after the last cell's space: more text, or fewer cells, rejects the
  // row.
  return at == line.size();
}

}  // namespace

std::string ProblemText(const ReadProblem& p) {
  // A line of 0 or less names the whole file, so no line number is given.
  if (p.line <= 0) return p.file + ": " + p.what;
  return p.file + ", строка " + std::to_string(p.line) + ": " + p.what;
}

const char* OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::kHit:
      return "попадание";
    case Outcome::kMiss:
      return "промах";
    case Outcome::kLatched:
      return "не учтено";
  }
  return "";
}

const char* HandText(Hand hand) {
  // Any value other than `kLeft` reads as "правая".
  return hand == kLeft ? "левая" : "правая";
}

const char* KeyboardLossText(KeyboardLoss cause) {
  switch (cause) {
    case KeyboardLoss::kFocusLost:
      return "окно потеряло клавиатуру";
    case KeyboardLoss::kMinimised:
      return "окно свёрнуто";
    case KeyboardLoss::kHidden:
      return "окно скрыто";
  }
  return "";
}

std::string ReportFileName(int test_kind) {
  return KindFile(test_kind, ".txt");
}

std::string PressRecordFileName(int test_kind) {
  return KindFile(test_kind, ".csv");
}

std::string FrameRecordFileName(int test_kind) {
  return KindFile(test_kind, "-кадры.csv");
}

std::string InterruptionRecordFileName(int test_kind) {
  return KindFile(test_kind, "-прерывания.csv");
}

std::string PacingText(const FramePacing& first, const FramePacing& last) {
  const std::string before = PacingKindText(first), after = PacingKindText(last);
  // When both pacings agree, or the first is unknown, the last alone is given. With an unknown
  // last, the first alone is given. Both unknown give the empty text. A timer start and a vsync
  // end give "таймер 60 Гц, затем вертикальная синхронизация".
  if (before == after || before.empty()) return after;
  if (after.empty()) return before;
  return before + kPacingChanged + after;
}

bool PacedByMeasuring(const std::string& pacing) {
  const std::size_t changed = pacing.find(kPacingChanged);
  // Without the separator the whole text must be the measuring text. With it, the part before the
  // first separator or everything after it must be.
  if (changed == std::string::npos) return pacing == kPacingMeasuring;
  return pacing.substr(0, changed) == kPacingMeasuring ||
         pacing.substr(changed + sizeof kPacingChanged - 1) == kPacingMeasuring;
}

const std::vector<std::string>& PressHeader() {
  // The order of these names is the field order that the readers index (f[2] is the level, and so
  // on). Any change of name or order makes existing files read as foreign.
  static const std::vector<std::string> header = {
      "Испытуемый", "Дата и время", "Уровень",   "Цикл",           "Рука",
      "Итог",       "Кадр",         "Время, мс", "Отклонение, мс", "Отклонение, кадров",
      "Фаза"};
  return header;
}

const std::vector<std::string>& FrameHeader() {
  static const std::vector<std::string> header = {"Испытуемый",
                                                  "Дата и время",
                                                  "Уровень",
                                                  "Кадров",
                                                  "Частота экрана, Гц",
                                                  "Темп",
                                                  "Средний интервал, мс",
                                                  "Стандартное отклонение, мс",
                                                  "Наибольший интервал, мс",
                                                  "Пропущено кадров"};
  return header;
}

const std::vector<std::string>& InterruptionHeader() {
  static const std::vector<std::string> header = {
      "Испытуемый", "Дата и время", "Уровень", "Прерывание",       "Причина",
      "Цикл",       "Кадров",       "Нажатий", "Без клавиатуры, с"};
  return header;
}

std::vector<PressRow> ReadPressRows(std::string_view text, const std::string& file, bool has_header,
                                    std::vector<ReadProblem>* problems) {
  return ReadRows<PressRow>(text, file, has_header, PressHeader(), problems,
                            [](const std::vector<std::string>& f, PressRow* row) -> std::string {
                              if (!Level(f[2], &row->level))
                                return "уровень «" + f[2] + "» не от 1 до 4";
                              if (!ParseWhole(f[3], &row->cycle) || row->cycle < 0)
                                return "цикл «" + f[3] + "» не число";
                              if (!OneOf(f[4], {kLeft, kRight}, HandText, &row->hand)) {
                                return "рука «" + f[4] + "» не «" + HandText(kLeft) + "» и не «" +
                                       HandText(kRight) + "»";
                              }
                              if (!OneOf(f[5], {Outcome::kHit, Outcome::kMiss, Outcome::kLatched},
                                         OutcomeText, &row->outcome)) {
                                return "итог «" + f[5] + "» не из тех, что пишет программа";
                              }
                              // Frame, cycle and level must be present. Time and deviation may be
                              // empty, and their flags then say so.
                              if (!ParseWhole(f[6], &row->frame) || row->frame < 0)
                                return "кадр «" + f[6] + "» не число";
                              if (!Optional(f[7], &row->timed, &row->time_ms))
                                return "время «" + f[7] + "» не число";
                              if (!Optional(f[8], &row->deviates, &row->deviation_ms)) {
                                return "отклонение «" + f[8] + "» не число";
                              }
                              return "";
                            });
}

std::vector<FrameRow> ReadFrameRows(std::string_view text, const std::string& file, bool has_header,
                                    std::vector<ReadProblem>* problems) {
  return ReadRows<FrameRow>(
      text, file, has_header, FrameHeader(), problems,
      [](const std::vector<std::string>& f, FrameRow* row) -> std::string {
        if (!Level(f[2], &row->level)) return "уровень «" + f[2] + "» не от 1 до 4";
        if (!ParseWhole(f[3], &row->frames) || row->frames < 0) {
          return "число кадров «" + f[3] + "» не число";
        }
        bool known = false;
        if (!Optional(f[4], &known, &row->display_hz)) return "частота «" + f[4] + "» не число";
        // "Темп" is kept as written and not checked against the texts `PacingText` makes.
        row->pacing = f[5];
        bool mean = false, sd = false, max = false;
        if (!Optional(f[6], &mean, &row->mean_ms) || !Optional(f[7], &sd, &row->sd_ms) ||
            !Optional(f[8], &max, &row->max_ms)) {
          return "интервалы кадров не числа";
        }
        // Only the mean and the maximum decide `measured`. Whether the deviation was given is not
        // kept, and an empty one stays 0.
        row->measured = mean && max;
        // An empty "Пропущено кадров" is allowed and keeps 0.
        if (!f[9].empty() && (!ParseWhole(f[9], &row->dropped) || row->dropped < 0)) {
          return "пропущено кадров «" + f[9] + "» не число";
        }
        return "";
      });
}

std::vector<InterruptionRow> ReadInterruptionRows(std::string_view text, const std::string& file,
                                                  bool has_header,
                                                  std::vector<ReadProblem>* problems) {
  return ReadRows<InterruptionRow>(
      text, file, has_header, InterruptionHeader(), problems,
      [](const std::vector<std::string>& f, InterruptionRow* row) -> std::string {
        if (!Level(f[2], &row->level)) return "уровень «" + f[2] + "» не от 1 до 4";
        // Interruptions are numbered from 1 within their level, so 0 is rejected here.
        if (!ParseWhole(f[3], &row->number) || row->number < 1) {
          return "номер прерывания «" + f[3] + "» не число";
        }
        if (!OneOf(f[4],
                   {KeyboardLoss::kFocusLost, KeyboardLoss::kMinimised, KeyboardLoss::kHidden},
                   KeyboardLossText, &row->cause)) {
          return "причина «" + f[4] + "» не из тех, что пишет программа";
        }
        if (!ParseWhole(f[5], &row->cycle) || row->cycle < 0) return "цикл «" + f[5] + "» не число";
        if (!ParseWhole(f[6], &row->frames) || row->frames < 0) {
          return "число кадров «" + f[6] + "» не число";
        }
        if (!ParseWhole(f[7], &row->presses) || row->presses < 0) {
          return "число нажатий «" + f[7] + "» не число";
        }
        // An empty time leaves `seconds` at 0, which passes the sign check. Only a given negative
        // number is rejected.
        if (!Optional(f[8], &row->timed, &row->seconds) || row->seconds < 0) {
          return "время без клавиатуры «" + f[8] + "» не число";
        }
        return "";
      });
}

std::vector<ReportBlock> ReadReportBlocks(std::string_view cp1251, const std::string& file,
                                          std::vector<ReadProblem>* problems) {
  const std::vector<std::string> lines = SplitLines(cp1251);
  // The labels are converted to Windows-1251 once so that every line can be compared undecoded.
  const std::string subject = Utf8ToCp1251("Испытуемый: ");
  const std::string when = Utf8ToCp1251("Дата и время: ");
  const std::string left = Utf8ToCp1251("Левая рука:");
  const std::string right = Utf8ToCp1251("Правая рука:");
  std::vector<ReportBlock> blocks;
  std::size_t i = 0;
  // The rest of a block found broken is not named again line by line.
  bool in_broken = false;
  while (i < lines.size()) {
    if (!StartsWith(lines[i], subject)) {
      // Blank lines between blocks pass silently. Other stray lines are named unless they follow a
      // broken block.
      if (!lines[i].empty() && !in_broken) {
        problems->push_back({file, static_cast<int>(i + 1), "строка вне блока отчета пропущена"});
      }
      ++i;
      continue;
    }
    ReportBlock b;
    b.first_line = static_cast<int>(i + 1);
    // The subject is decoded to UTF-8 with its blanks kept, as the examiner typed it.
    b.subject = Cp1251ToUtf8(lines[i].substr(subject.size()));
    // Lines 2 to 14 of the block, each checked; the first that is wrong names the line.
    std::size_t bad = 0;
    // Past the end of the text this gives an empty line. A cut-off block then fails at its first
    // missing line instead of reading out of range.
    auto line = [&](std::size_t k) -> const std::string& {
      static const std::string none;
      return i + k < lines.size() ? lines[i + k] : none;
    };
    // `bad` is the offset, within the block, of the first wrong line; 0 means none, since offset 0
    // is the subject line already matched. The layout is: 0 subject, 1 time, 2 blank, 3 "Левая
    // рука:", 3+level its rows, 8 blank, 9 "Правая рука:", 9+level its rows.
    if (!StartsWith(line(1), when) || !WhenIsWellFormed(line(1).substr(when.size()))) {
      bad = 1;
    } else {
      b.when = line(1).substr(when.size());
    }
    // One offset, 2, stands for a failure of either the blank line or the left-hand label after
    // it.
    if (!bad && !(line(2).empty() && line(3) == left)) bad = 2;
    for (int level = 1; !bad && level <= kLevelCount; ++level) {
      if (!ResultRow(line(3 + static_cast<std::size_t>(level)), level, b.hits[kLeft][level - 1])) {
        bad = 3 + static_cast<std::size_t>(level);
      }
    }
    if (!bad && !(line(8).empty() && line(9) == right)) bad = 8;
    for (int level = 1; !bad && level <= kLevelCount; ++level) {
      if (!ResultRow(line(9 + static_cast<std::size_t>(level)), level, b.hits[kRight][level - 1])) {
        bad = 9 + static_cast<std::size_t>(level);
      }
    }
    if (bad) {
      // `i + bad + 1` is the 1-based file line of the wrong line. Reading resumes just after it,
      // with `in_broken` keeping the block's remaining lines from being named one by one.
      problems->push_back({file, static_cast<int>(i + bad + 1),
                           "блок отчета не в том виде, что пишет программа: пропущен"});
      i += bad + 1;
      in_broken = true;
      continue;
    }
    // A good block ends the broken run, so stray lines after it are named again.
    in_broken = false;
    blocks.push_back(std::move(b));
    // Steps over the whole block, offsets 0 to 13.
    i += 14;
  }
  return blocks;
}

std::string SortableWhen(const std::string& when) {
  if (!WhenIsWellFormed(when)) return "";
  // Takes the year from positions 6–9, the month from 3–4 and the day from 0–1, then the time's
  // pairs at 11, 14 and 17. The colons become '-' so that the text can stand in a file name.
  return when.substr(6, 4) + "-" + when.substr(3, 2) + "-" + when.substr(0, 2) + " " +
         when.substr(11, 2) + "-" + when.substr(14, 2) + "-" + when.substr(17, 2);
}

std::string WhenKey(const std::string& when) {
  if (!WhenIsWellFormed(when)) return "";
  // Every summary row's key is made at the end of each test: its digits placed, no pieces made.
  static const int kFrom[14] = {6, 7, 8, 9, 3, 4, 0, 1, 11, 12, 14, 15, 17, 18};
  std::string key(14, '0');
  for (int i = 0; i < 14; ++i) key[static_cast<std::size_t>(i)] = when[kFrom[i]];
  return key;
}

}  // namespace tavrik::protocol
