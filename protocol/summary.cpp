// The summary's rows and the index page.
#include "protocol/summary.h"

#include <algorithm>
#include <functional>
#include <map>

#include "protocol/csv.h"
#include "protocol/page.h"
#include "protocol/protocol.h"

namespace tavrik::protocol {

namespace {

// What the values of a test's row are taken from.
struct RowSource {
  const Session& s;
  const TestFigures& figures;
  const TimingVerdict& timing;
  const std::string& protocol_file;
  int hits[2][kLevelCount + 1];

  bool Flash() const { return s.test_kind == kTestFlash; }
  const Figures& Whole(Hand hand) const { return figures.by[hand][0]; }
  // The errors of a moving test, and the reaction times of the flash test, where there are any.
  bool Moving(Hand hand) const { return !Flash() && Whole(hand).timed > 0; }
  bool Reacting(Hand hand) const { return Flash() && Whole(hand).reactions > 0; }
};

std::string Count(bool given, int n) {
  return given ? std::to_string(n) : std::string();
}

std::string Ms(bool given, double value) {
  return given ? DecimalText(value, 1) : std::string();
}

using TestValue = std::string (*)(const RowSource&);
using HandValue = std::string (*)(const RowSource&, Hand);

struct TestColumn {
  const char* name;
  TestValue value;
  // For a column added to the summary later: what it holds in the rows of a file written before
  // it was there (see UpgradedSummary). Null for the columns it always had.
  const char* before = nullptr;
};

struct HandColumn {
  const char* name;  // followed by ", левая" or ", правая"
  HandValue value;
};

// The columns of the whole test before those of the hands, and after them. A figure that does not
// apply to the test, or has nothing to be taken over, is empty.
const TestColumn kTestColumnsFirst[] = {
    {kColumnTest, [](const RowSource& r) { return TestName(r.s.test_kind); }},
    {kColumnSubject, [](const RowSource& r) { return r.s.subject; }},
    {kColumnWhen, [](const RowSource& r) { return r.s.when; }},
    {kColumnProgram, [](const RowSource& r) { return ProgramName(r.s.bits_per_pixel); }},
};

const TestColumn kTestColumnsLast[] = {
    {"Вспышек без попадания",
     [](const RowSource& r) {
       return Count(r.Flash() && r.s.has_block, r.figures.by[kLeft][0].unanswered);
     }},
    {"Пропущено кадров",
     [](const RowSource& r) { return Count(r.timing.recorded, r.timing.dropped); }},
    {kColumnTiming, [](const RowSource& r) { return r.timing.summary; }},
    {kColumnProtocol, [](const RowSource& r) { return r.protocol_file; }},
    // Runs of levels stopped because the window lost the keyboard; tests before the program
    // caught them have none on record.
    {kColumnInterruptions,
     [](const RowSource& r) { return std::to_string(r.s.interruptions.size()); }, "0"},
};

// The columns of each hand, all of the left hand's first.
const HandColumn kHandColumns[] = {
    {kColumnHits, [](const RowSource& r, Hand h) { return Count(r.s.has_block, r.hits[h][0]); }},
    {"Ответов", [](const RowSource& r, Hand h) { return Count(true, r.Whole(h).answers); }},
    {"Точных", [](const RowSource& r, Hand h) { return Count(!r.Flash(), r.Whole(h).accurate); }},
    {"Опережений", [](const RowSource& r, Hand h) { return Count(!r.Flash(), r.Whole(h).early); }},
    {"Запаздываний", [](const RowSource& r, Hand h) { return Count(!r.Flash(), r.Whole(h).late); }},
    {"Сумма опережений, мс",
     [](const RowSource& r, Hand h) { return Ms(r.Moving(h), r.Whole(h).early_sum_ms); }},
    {"Сумма запаздываний, мс",
     [](const RowSource& r, Hand h) { return Ms(r.Moving(h), r.Whole(h).late_sum_ms); }},
    {kColumnConstantError,
     [](const RowSource& r, Hand h) { return Ms(r.Moving(h), r.Whole(h).constant_ms); }},
    {kColumnAbsoluteError,
     [](const RowSource& r, Hand h) { return Ms(r.Moving(h), r.Whole(h).absolute_ms); }},
    {"Переменная ошибка, мс",
     [](const RowSource& r, Hand h) {
       return Ms(r.Moving(h) && r.Whole(h).timed > 1, r.Whole(h).variable_ms);
     }},
    {"Размах, мс",
     [](const RowSource& r, Hand h) {
       const Figures& f = r.Whole(h);
       return Ms(r.Moving(h), f.max_ms - f.min_ms);
     }},
    {kColumnReactionTime,
     [](const RowSource& r, Hand h) { return Ms(r.Reacting(h), r.Whole(h).rt_mean_ms); }},
    {"Медиана времени реакции, мс",
     [](const RowSource& r, Hand h) { return Ms(r.Reacting(h), r.Whole(h).rt_median_ms); }},
    {"Стандартное отклонение времени реакции, мс",
     [](const RowSource& r, Hand h) {
       return Ms(r.Reacting(h) && r.Whole(h).reactions > 1, r.Whole(h).rt_sd_ms);
     }},
    {"Упреждений",
     [](const RowSource& r, Hand h) { return Count(r.Flash(), r.Whole(h).anticipations); }},
    {"Пропусков", [](const RowSource& r, Hand h) { return Count(r.Flash(), r.Whole(h).lapses); }},
};

std::string HandColumnName(std::string_view column, Hand hand) {
  return std::string(column) + ", " + HandText(hand);
}

// Every column in the file's order, with how its value is taken.
struct Column {
  std::string name;
  std::function<std::string(const RowSource&)> value;
  const char* before = nullptr;  // as TestColumn::before
};

const std::vector<Column>& Columns() {
  static const std::vector<Column> columns = [] {
    std::vector<Column> c;
    for (const auto& column : kTestColumnsFirst) c.push_back({column.name, column.value});
    for (const Hand hand : {kLeft, kRight}) {
      for (const auto& column : kHandColumns) {
        const HandValue value = column.value;
        c.push_back({HandColumnName(column.name, hand),
                     [value, hand](const RowSource& r) { return value(r, hand); }});
      }
    }
    for (const auto& column : kTestColumnsLast) {
      c.push_back({column.name, column.value, column.before});
    }
    return c;
  }();
  return columns;
}

const std::map<std::string, std::size_t, std::less<>>& ColumnIndex() {
  static const std::map<std::string, std::size_t, std::less<>> index = [] {
    std::map<std::string, std::size_t, std::less<>> m;
    const auto& h = SummaryHeader();
    for (std::size_t i = 0; i < h.size(); ++i) m[h[i]] = i;
    return m;
  }();
  return index;
}

// Where each of the program's columns stands in a summary whose header is `header`: its index
// there, or -1 for a column the file was written without. False when `header` is not the
// program's header of now or of before a column was added (a foreign or damaged file).
bool MapHeader(const std::vector<std::string>& header, std::vector<int>* from) {
  const std::vector<Column>& columns = Columns();
  from->assign(columns.size(), -1);
  std::size_t at = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (at < header.size() && header[at] == columns[i].name) {
      (*from)[i] = static_cast<int>(at++);
    } else if (!columns[i].before) {
      return false;
    }
  }
  return at == header.size();
}

// A row of a file with the columns `from` maps, laid out in the program's columns.
std::vector<std::string> LaidOut(std::vector<std::string> fields, const std::vector<int>& from) {
  const std::vector<Column>& columns = Columns();
  std::vector<std::string> out(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    out[i] = from[i] >= 0 ? std::move(fields[static_cast<std::size_t>(from[i])])
                          : std::string(columns[i].before);
  }
  return out;
}

// Percent-encodes a file name for a link: browsers on both systems open it as the file's name.
std::string UrlPart(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
        std::string("-_.~").find(c) != std::string::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

}  // namespace

const std::vector<std::string>& SummaryHeader() {
  static const std::vector<std::string> header = [] {
    std::vector<std::string> names;
    for (const Column& c : Columns()) names.push_back(c.name);
    return names;
  }();
  return header;
}

std::string SummaryHeaderText() {
  std::vector<std::string> fields;
  for (const std::string& h : SummaryHeader()) fields.push_back(CsvField(h));
  return CsvRowText(fields);
}

const std::string& SummaryRow::Get(std::string_view column) const {
  static const std::string none;
  const auto it = ColumnIndex().find(column);
  if (it == ColumnIndex().end() || it->second >= fields.size()) return none;
  return fields[it->second];
}

const std::string& SummaryRow::Get(std::string_view column, Hand hand) const {
  return Get(HandColumnName(column, hand));
}

std::string HandsCell(const SummaryRow& row, std::string_view column) {
  const std::string& left = row.Get(column, kLeft);
  const std::string& right = row.Get(column, kRight);
  return "<td>" + EscapeHtml(left.empty() ? "—" : left) + " / " +
         EscapeHtml(right.empty() ? "—" : right) + "</td>";
}

SummaryRow MakeSummaryRow(const Session& s, const std::string& protocol_file) {
  const TestFigures figures =
      ComputeFigures(s.test_kind, s.presses, s.has_block ? &s.block : nullptr);
  const TimingVerdict timing = JudgeTiming(s);
  RowSource source{s, figures, timing, protocol_file, {}};
  CountHits(s, source.hits);
  SummaryRow row;
  for (const Column& c : Columns()) row.fields.push_back(c.value(source));
  return row;
}

std::string SummaryRowText(const SummaryRow& row) {
  std::vector<std::string> fields;
  for (const std::string& v : row.fields) fields.push_back(CsvField(v));
  return CsvRowText(fields);
}

std::vector<SummaryRow> ReadSummary(std::string_view text, const std::string& file,
                                    std::vector<ReadProblem>* problems) {
  std::vector<SummaryRow> out;
  std::vector<CsvRow> rows = ParseCsv(text);
  if (rows.empty()) return out;
  // A file of an earlier version is read as if it had today's columns.
  const bool current = rows[0].fields == SummaryHeader();
  std::vector<int> from;
  if (!current && !MapHeader(rows[0].fields, &from)) {
    problems->push_back(
        {file, rows[0].line, "заголовок не тот, что пишет программа: файл пропущен"});
    return out;
  }
  const std::size_t width = rows[0].fields.size();
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].fields.size() != width) {
      problems->push_back({file, rows[i].line,
                           "полей " + std::to_string(rows[i].fields.size()) + " вместо " +
                               std::to_string(width) + ": строка пропущена"});
      continue;
    }
    SummaryRow row{rows[i].line,
                   current ? std::move(rows[i].fields) : LaidOut(std::move(rows[i].fields), from)};
    if (WhenKey(row.Get(kColumnWhen)).empty()) {
      problems->push_back(
          {file, row.line, "дата и время не в виде дд.мм.гггг чч:мм:сс: строка пропущена"});
      continue;
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::string UpgradedSummary(std::string_view current) {
  // The usual case, a file of today's columns, is told by its first line alone.
  const std::string today = kUtf8Bom + SummaryHeaderText();
  if (current.empty() || current.substr(0, today.size()) == today) return "";
  std::vector<CsvRow> rows = ParseCsv(current);
  std::vector<int> from;
  if (rows.empty() || rows[0].fields == SummaryHeader() || !MapHeader(rows[0].fields, &from)) {
    return "";
  }
  std::string whole = today;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // A row that does not fit its header (edited by hand) is kept as it is: nothing is lost.
    std::vector<std::string> fields = rows[i].fields.size() == rows[0].fields.size()
                                          ? LaidOut(std::move(rows[i].fields), from)
                                          : std::move(rows[i].fields);
    for (std::string& f : fields) f = CsvField(f);
    whole += CsvRowText(fields);
  }
  return whole;
}

std::vector<const SummaryRow*> EarlierSessions(const std::vector<SummaryRow>& rows,
                                               const Session& s) {
  std::vector<const SummaryRow*> all;
  all.reserve(rows.size());
  for (const SummaryRow& r : rows) all.push_back(&r);
  return EarlierSessions(all, s);
}

std::vector<const SummaryRow*> EarlierSessions(const std::vector<const SummaryRow*>& rows,
                                               const Session& s) {
  const std::string test = TestName(s.test_kind);
  const std::string key = WhenKey(s.when);
  std::vector<std::pair<std::string, const SummaryRow*>> found;
  for (const SummaryRow* r : rows) {
    if (r->Get(kColumnTest) != test || r->Get(kColumnSubject) != s.subject) continue;
    std::string when = WhenKey(r->Get(kColumnWhen));
    if (when < key) found.push_back({std::move(when), r});
  }
  // Newest first; rows of the same second in the file's order, the later one first.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<const SummaryRow*> out;
  out.reserve(found.size());
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

std::string RenderIndex(const std::vector<SummaryRow>& rows) {
  std::vector<std::pair<std::string, const SummaryRow*>> order;
  order.reserve(rows.size());
  for (const SummaryRow& r : rows) order.push_back({WhenKey(r.Get(kColumnWhen)), &r});
  // Newest first; of one second, the one appended later first.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string h;
  h.reserve(256 + rows.size() * 600);
  h += "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<title>Протоколы испытаний</title>\n<style>\n"
       "body { font-family: \"DejaVu Sans\", Arial, sans-serif; font-size: 9pt; margin: 8mm; }\n"
       "h1 { font-size: 14pt; }\n"
       "table { border-collapse: collapse; }\n"
       "td, th { border: 1px solid #aaa; padding: 2px 6px; text-align: right; }\n"
       "th { background: #eee; }\n"
       "td.l, th.l { text-align: left; }\n"
       "td.d, td:nth-child(4), td:nth-child(5) { white-space: nowrap; }\n"
       "tr:nth-child(even) td { background: #f7f7f7; }\n"
       ".warn { color: #8a1500; }\n"
       "</style>\n</head>\n<body>\n<h1>Протоколы испытаний</h1>\n";
  h += "<p>Испытаний: " + std::to_string(rows.size()) + ". Новые сверху. Все показатели — в " +
       kSummaryFile + ".</p>\n";
  h += "<table>\n<tr><th class=\"l\">Дата и время</th><th class=\"l\">Испытуемый</th>"
       "<th class=\"l\">Испытание</th><th>Попаданий, левая / правая</th>"
       "<th>Постоянная ошибка (вспышка: время реакции), мс, левая / правая</th>"
       "<th class=\"l\">Хронометраж</th><th class=\"l\">Протокол</th></tr>\n";
  for (const auto& [key, r] : order) {
    const bool flash = r->Get(kColumnTest) == TestName(kTestFlash);
    const std::string& interruptions = r->Get(kColumnInterruptions);
    const bool interrupted = !interruptions.empty() && interruptions != "0";
    // The runs stopped for want of the keyboard stand with the timing: both say how far the
    // test ran as it should.
    const std::string timing =
        r->Get(kColumnTiming) + (interrupted ? "; прерываний: " + interruptions : "");
    const bool clean = r->Get(kColumnTiming) == kTimingClean && !interrupted;
    const std::string& file = r->Get(kColumnProtocol);
    h += "<tr><td class=\"l d\">" + EscapeHtml(r->Get(kColumnWhen)) + "</td><td class=\"l\">" +
         EscapeHtml(r->Get(kColumnSubject)) + "</td><td class=\"l\">" +
         EscapeHtml(r->Get(kColumnTest)) + "</td>";
    h += HandsCell(*r, kColumnHits);
    h += HandsCell(*r, flash ? kColumnReactionTime : kColumnConstantError);
    h += std::string("<td class=\"l") + (clean ? "" : " warn") + "\">" + EscapeHtml(timing) +
         "</td><td class=\"l\">";
    if (!file.empty()) {
      h +=
          "<a href=\"" + UrlPart(kProtocolDir) + "/" + EscapeHtml(UrlPart(file)) + "\">открыть</a>";
    }
    h += "</td></tr>\n";
  }
  h += "</table>\n</body>\n</html>\n";
  return h;
}

}  // namespace tavrik::protocol
