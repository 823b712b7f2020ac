// The summary's rows and the index page.
#include "protocol/summary.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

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
    {kColumnAnswers, [](const RowSource& r, Hand h) { return Count(true, r.Whole(h).answers); }},
    {kColumnAccurate,
     [](const RowSource& r, Hand h) { return Count(!r.Flash(), r.Whole(h).accurate); }},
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
    {kColumnVariableError,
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
    {kColumnReactionSd,
     [](const RowSource& r, Hand h) {
       return Ms(r.Reacting(h) && r.Whole(h).reactions > 1, r.Whole(h).rt_sd_ms);
     }},
    {kColumnAnticipations,
     [](const RowSource& r, Hand h) { return Count(r.Flash(), r.Whole(h).anticipations); }},
    {kColumnLapses, [](const RowSource& r, Hand h) { return Count(r.Flash(), r.Whole(h).lapses); }},
};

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

// Each column's place, by a hash of its name: the summary's readers look columns up in every row.
// The names are the header's own strings, which live as long as the program.
const std::unordered_map<std::string_view, std::size_t>& ColumnIndex() {
  static const std::unordered_map<std::string_view, std::size_t> index = [] {
    std::unordered_map<std::string_view, std::size_t> m;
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
void AppendUrlPart(std::string& out, std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  // Each byte as it goes into the link, written in place in room for the longest it can become.
  const std::size_t at = out.size();
  out.resize(at + name.size() * 3);
  char* p = &out[at];
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      *p++ = c;
    } else {
      *p++ = '%';
      *p++ = kHex[u >> 4];
      *p++ = kHex[u & 15];
    }
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void AppendHandsCell(std::string& out, const std::string& left, const std::string& right) {
  out += "<td>";
  AppendHtml(out, left.empty() ? "—" : left);
  out += " / ";
  AppendHtml(out, right.empty() ? "—" : right);
  out += "</td>";
}

}  // namespace

std::string HandColumnName(std::string_view column, Hand hand) {
  return std::string(column) + ", " + HandText(hand);
}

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
  std::string cell;
  AppendHandsCell(cell, row.Get(column, kLeft), row.Get(column, kRight));
  return cell;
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

void ForEachSummaryRow(std::string_view text, const std::string& file,
                       std::vector<ReadProblem>* problems,
                       const std::function<void(SummaryRow&)>& take) {
  std::size_t width = SummaryHeader().size();
  bool first = true, foreign = false;
  // A file of an earlier version is read as if it had today's columns.
  bool earlier = false;
  std::vector<int> from;
  SummaryRow row;
  ForEachCsvRow(text, [&](CsvRow& r) {
    if (foreign) return;
    if (first) {
      first = false;
      if (r.fields != SummaryHeader()) {
        earlier = MapHeader(r.fields, &from);
        foreign = !earlier;
        width = r.fields.size();
        if (foreign) {
          problems->push_back(
              {file, r.line, "заголовок не тот, что пишет программа: файл пропущен"});
        }
      }
      return;
    }
    if (r.fields.size() != width) {
      problems->push_back({file, r.line,
                           "полей " + std::to_string(r.fields.size()) + " вместо " +
                               std::to_string(width) + ": строка пропущена"});
      return;
    }
    // The fields lent to the row and given back, so that the reader keeps their room for the
    // next line unless `take` keeps the row.
    row.line = r.line;
    if (earlier) r.fields = LaidOut(std::move(r.fields), from);
    std::swap(row.fields, r.fields);
    if (WhenKey(row.Get(kColumnWhen)).empty()) {
      problems->push_back(
          {file, row.line, "дата и время не в виде дд.мм.гггг чч:мм:сс: строка пропущена"});
    } else {
      take(row);
    }
    std::swap(row.fields, r.fields);
  });
}

bool SummaryMayNeedUpgrade(std::string_view current) {
  static const std::string today = kUtf8Bom + SummaryHeaderText();
  return !current.empty() && current.substr(0, today.size()) != today;
}

std::string UpgradedSummary(std::string_view current) {
  if (!SummaryMayNeedUpgrade(current)) return "";
  std::vector<CsvRow> rows = ParseCsv(current);
  std::vector<int> from;
  if (rows.empty() || rows[0].fields == SummaryHeader() || !MapHeader(rows[0].fields, &from)) {
    return "";
  }
  std::string whole = kUtf8Bom + SummaryHeaderText();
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

std::vector<SummaryRow> ReadSummary(std::string_view text, const std::string& file,
                                    std::vector<ReadProblem>* problems) {
  std::vector<SummaryRow> out;
  // Row by row, so that a large summary's fields are made once and moved, never copied.
  ForEachSummaryRow(text, file, problems,
                    [&out](SummaryRow& row) { out.push_back(std::move(row)); });
  return out;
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

IndexRow IndexRowOf(const SummaryRow& row) {
  // The columns found once, not in every row.
  static const struct Columns {
    std::size_t when, subject, test, timing, protocol, interruptions, hits[2], constant[2],
        reaction[2];
    std::string flash_name, link_dir;
    Columns() {
      const auto at = [](std::string_view column) { return ColumnIndex().find(column)->second; };
      when = at(kColumnWhen);
      subject = at(kColumnSubject);
      test = at(kColumnTest);
      timing = at(kColumnTiming);
      protocol = at(kColumnProtocol);
      interruptions = at(kColumnInterruptions);
      for (const Hand hand : {kLeft, kRight}) {
        hits[hand] = at(HandColumnName(kColumnHits, hand));
        constant[hand] = at(HandColumnName(kColumnConstantError, hand));
        reaction[hand] = at(HandColumnName(kColumnReactionTime, hand));
      }
      flash_name = TestName(kTestFlash);
      AppendUrlPart(link_dir, kProtocolDir);
      link_dir += '/';
    }
  } c;
  const std::vector<std::string>& fields = row.fields;
  const auto f = [&fields](std::size_t i) -> const std::string& {
    static const std::string none;
    return i < fields.size() ? fields[i] : none;
  };
  IndexRow out;
  out.key = WhenKey(f(c.when));
  std::string& h = out.html;
  h.reserve(512);
  const bool flash = f(c.test) == c.flash_name;
  h += "<tr><td class=\"l d\">";
  AppendHtml(h, f(c.when));
  h += "</td><td class=\"l\">";
  AppendHtml(h, f(c.subject));
  h += "</td><td class=\"l\">";
  AppendHtml(h, f(c.test));
  h += "</td>";
  AppendHandsCell(h, f(c.hits[kLeft]), f(c.hits[kRight]));
  const std::size_t* error = flash ? c.reaction : c.constant;
  AppendHandsCell(h, f(error[kLeft]), f(error[kRight]));
  // The runs stopped for want of the keyboard stand with the timing: both say how far the test ran
  // as it should.
  const std::string& interruptions = f(c.interruptions);
  const bool interrupted = !interruptions.empty() && interruptions != "0";
  h += f(c.timing) == kTimingClean && !interrupted ? "<td class=\"l\">" : "<td class=\"l warn\">";
  AppendHtml(h, f(c.timing));
  if (interrupted) {
    h += "; прерываний: ";
    AppendHtml(h, interruptions);
  }
  h += "</td><td class=\"l\">";
  if (!f(c.protocol).empty()) {
    // The encoded name holds no character that HTML would escape.
    h += "<a href=\"";
    h += c.link_dir;
    AppendUrlPart(h, f(c.protocol));
    h += "\">открыть</a>";
  }
  h += "</td></tr>\n";
  return out;
}

std::string RenderIndex(const std::vector<SummaryRow>& rows) {
  std::vector<IndexRow> index;
  index.reserve(rows.size());
  for (const SummaryRow& r : rows) index.push_back(IndexRowOf(r));
  return RenderIndex(std::move(index));
}

std::string RenderIndex(std::vector<IndexRow> rows) {
  // Newest first; of one second, in the order of the summary.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const IndexRow& a, const IndexRow& b) { return a.key > b.key; });
  std::size_t size = 0;
  for (const IndexRow& r : rows) size += r.html.size();
  std::string h;
  h.reserve(2048 + size);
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
  for (const IndexRow& r : rows) h += r.html;
  h += "</table>\n</body>\n</html>\n";
  return h;
}

}  // namespace tavrik::protocol
