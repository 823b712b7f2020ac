// The protocol's section on the lab's norms and the norm table's page.
#include "protocol/norms_page.h"

#include <algorithm>
#include <cstdio>

#include "protocol/csv.h"
#include "protocol/page.h"
#include "protocol/protocol.h"
#include "protocol/session.h"

namespace tavrik::protocol {

// Renders the lab's norms as HTML. One part is the place section of a test's protocol, built from
// a Standing; another is the subject's facts in the protocol header; the last is the standalone
// Нормы.html built from ReferencePool::Table rows. AppendPlaceSection either says how many persons
// are still missing, or writes one table per hand side by side. In those tables each figure row
// comes from PlaceCells, which adds a Strip SVG scaled to the group's P5–P95 and the subject's
// value. RenderNormsPage opens a new heading and table each time the kind changes, so it expects
// rows of one kind to be adjacent, as Table returns them. kPlaceStyle holds bare rules that the
// protocol page wraps in its own style element, while kNormsStyle carries its tags.
const char kPlaceStyle[] = R"(
.place { width: 100%; font-size: 6.2pt; }
.place td, .place th { padding: 0.1mm 0.4mm; }
.place td.s { width: 10mm; padding: 0 0.4mm; }
.place td.s svg { height: 2.4mm; }
.place td.out { color: #8a1500; font-weight: 700; }
)";

namespace {

// Indexed by hand, 0 then 1, matching Standing::by and GroupNorms::by.
const char* const kHandHead[2] = {"Левая рука", "Правая рука"};

// The Russian word for years follows the last one and two digits: 1, 21 → год; 2–4, 22–24 → года;
// 11–14 and 5–20 → лет.
std::string Years(int age) {
  const int last = age % 10, two = age % 100;
  const char* word = (last == 1 && two != 11)                             ? "год"
                     : (last >= 2 && last <= 4 && (two < 12 || two > 14)) ? "года"
                                                                          : "лет";
  return std::to_string(age) + " " + word;
}

// Two decimals, for SVG coordinates; P gives the page's own one-decimal form instead.
std::string Num(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

std::string P(double value) {
  return DecimalText(value, 1);
}

// The group's spread as a strip: 5th to 95th percentile a line, 25th to 75th a box, the median
// a stroke, and the subject's value a dot, red outside the 5th to 95th.
std::string Strip(const Standing::Place& place, bool out) {
  // p[0] to p[4] are P5, P25, P50, P75 and P95.
  const double* p = place.norm.p;
  double lo = p[0], hi = p[4];
  // The scale is widened to take in the subject's value, so its dot always lands inside the
  // picture.
  if (place.has_value) {
    lo = std::min(lo, place.value);
    hi = std::max(hi, place.value);
  }
  // When P5 equals P95 and the value adds no spread, the span would be zero and x would divide by
  // it; ±1 keeps the span above zero.
  if (hi - lo < 1e-9) {
    lo -= 1;
    hi += 1;
  }
  // 6% padding on each side. For P5 100 and P95 200 the scale runs 94 to 206, so a value of 150
  // sits at x = 100 × 56 / 112 = 50.
  const double pad = (hi - lo) * 0.06;
  lo -= pad;
  hi += pad;
  auto x = [&](double v) { return Num(100 * (v - lo) / (hi - lo)); };
  std::string s = "<svg viewBox=\"0 0 100 10\" preserveAspectRatio=\"none\">";
  s += "<line x1=\"" + x(p[0]) + "\" x2=\"" + x(p[4]) +
       "\" y1=\"5\" y2=\"5\" stroke=\"#777\" stroke-width=\"1\"/>";
  // The width uses the same scale as x, so the box spans P25 to P75 exactly.
  s += "<rect x=\"" + x(p[1]) + "\" y=\"2\" width=\"" + Num(100 * (p[3] - p[1]) / (hi - lo)) +
       "\" height=\"6\" fill=\"#cbd7e6\" stroke=\"#777\" stroke-width=\"0.5\"/>";
  s += "<line x1=\"" + x(p[2]) + "\" x2=\"" + x(p[2]) +
       "\" y1=\"1\" y2=\"9\" stroke=\"#222\" stroke-width=\"1.2\"/>";
  if (place.has_value) {
    s += "<circle cx=\"" + x(place.value) + "\" cy=\"5\" r=\"3\" fill=\"" +
         (out ? "#c0161b" : "#1f5fa8") + "\"/>";
  }
  return s + "</svg>";
}

// "<td>…" cells of one figure and hand.
void PlaceCells(std::string& h, const NormFigure& figure, const Standing::Place& place) {
  // Shown with the figure's own decimals (0 for counts), or a dash when the subject lacks the
  // figure.
  const std::string value = place.has_value ? DecimalText(place.value, figure.decimals) : "—";
  // With too few values, one cell spanning the five remaining columns gives the count and the row
  // stops there.
  if (!place.norm.Enough()) {
    h += "<td>" + value + "</td><td colspan=\"5\" class=\"l\">в группе значений " +
         std::to_string(place.norm.n) + ": мало для сравнения</td>";
    return;
  }
  const double* p = place.norm.p;
  // Strictly outside: a value equal to P5 or P95 is not marked.
  const bool out = place.has_value && (place.value < p[0] || place.value > p[4]);
  const std::string mark = out ? "<td class=\"out\">" : "<td>";
  // The cell order matches the section's header: value, median, P25…P75, P5…P95, rank, strip. The
  // red mark falls on both the value and the rank.
  h += mark + value + "</td><td>" + P(p[2]) + "</td><td>" + P(p[1]) + "…" + P(p[3]) + "</td><td>" +
       P(p[0]) + "…" + P(p[4]) + "</td>" + mark +
       (place.has_value ? std::to_string(place.rank) : "—") + "</td><td class=\"s\">" +
       Strip(place, out) + "</td>";
}

// Used only by RenderNormsPage; unlike kPlaceStyle it carries its own style tags. thead repeats
// the table head on each printed page.
const char kNormsStyle[] = R"(<style>
@page { size: A4 portrait; margin: 10mm; }
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 7.6pt; line-height: 1.25; margin: 0;
  color: #111; }
main { max-width: 190mm; margin: 0 auto; }
h1 { font-size: 13pt; margin: 0 0 1mm; }
h2 { font-size: 10pt; margin: 3mm 0 1mm; border-bottom: 0.3mm solid #999; break-after: avoid; }
p { margin: 0.8mm 0; }
.note { color: #444; }
table { border-collapse: collapse; width: 100%; }
td, th { border: 0.2mm solid #aaa; padding: 0.2mm 1mm; text-align: right; white-space: nowrap; }
th { background: #eee; font-weight: 600; text-align: center; }
td.l, th.l { text-align: left; }
tr.g td { border-top: 0.5mm solid #666; }
tr { break-inside: avoid; }
thead { display: table-header-group; }
</style>)";

}  // namespace

// A subject not on the list gives an empty string, which Header uses to leave out the separator.
// The group name is escaped because it is typed text.
std::string SubjectFactsText(const SubjectFacts& facts) {
  std::string h;
  if (facts.age >= 0) h += "<span>Возраст: <b>" + Years(facts.age) + "</b></span>";
  if (facts.sex != Sex::kUnknown) {
    h += std::string("<span>Пол: <b>") + (facts.sex == Sex::kMale ? "мужской" : "женский") +
         "</b></span>";
  }
  if (!facts.group.empty()) h += "<span>Группа: <b>" + EscapeHtml(facts.group) + "</b></span>";
  return h;
}

void AppendPlaceSection(std::string& h, const Standing& s) {
  // An unmade Standing (a row of no kind) adds nothing at all.
  if (!s.made) return;
  const std::string title = "<h2>Место среди испытуемых лаборатории";
  // Below kMinPersons persons only a note is written, with the persons still needed. For example,
  // 12 persons give "нужно ещё 8".
  if (!s.compared) {
    h += title +
         "</h2>\n<p class=\"note\">Сравнение с испытуемыми лаборатории появится, когда их "
         "наберется " +
         std::to_string(kMinPersons) + ": сейчас " + std::to_string(s.persons) + ", нужно ещё " +
         std::to_string(kMinPersons - s.persons) + " (по первому испытанию «" +
         EscapeHtml(TestName(s.kind)) +
         "» каждого, без сомнений в хронометраже и без прерываний).</p>\n";
    return;
  }
  // The heading names the group that Place chose and its persons without the subject.
  h += title + ": " + GroupText(s.group) + ", n = " + std::to_string(s.persons) + "</h2>\n";
  // A table per hand, side by side.
  const NormFigure* figures = NormFiguresOf(s.kind);
  // The .two flex layout comes from the protocol page's style, not from kPlaceStyle.
  h += "<div class=\"two\">";
  for (int hand = 0; hand < 2; ++hand) {
    h += std::string("<div><table class=\"place\"><tr><th class=\"l\">") + kHandHead[hand] +
         "</th><th>Значение</th><th>Медиана</th><th>25–75-й</th><th>5–95-й</th>"
         "<th>Ранг</th><th>Разброс</th></tr>\n";
    for (int f = 0; f < kNormFigures; ++f) {
      // Short names keep each hand's table narrow enough to sit beside the other.
      h += std::string("<tr><td class=\"l\">") + figures[f].short_name + "</td>";
      PlaceCells(h, figures[f], s.by[hand][f]);
      h += "</tr>\n";
    }
    h += "</table></div>";
  }
  // One line, the page's height being the limit; Нормы.html says the rest.
  h += "</div>\n<p class=\"note\">Ранг — доля группы ниже испытуемого, % (равные — наполовину); "
       "группа — испытуемые этой лаборатории; время — в мс.</p>\n";
}

// `tests` and `newest` feed only the opening line; an empty `newest` drops its part.
std::string RenderNormsPage(const std::vector<GroupNorms>& table, int tests,
                            const std::string& newest) {
  std::string h;
  // Reserved once so the many appends below rarely reallocate.
  h.reserve(64 * 1024);
  h += "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<title>Нормы лаборатории</title>\n";
  h += kNormsStyle;
  h += "\n</head>\n<body>\n<main>\n<h1>Нормы лаборатории</h1>\n";
  h += "<p>По сводке испытаний (" + std::string(kSummaryFile) + "): испытаний " +
       std::to_string(tests) + (newest.empty() ? "" : ", последнее " + EscapeHtml(newest)) +
       ". Пол и возраст — по списку испытуемых (" + kSubjectsFile + ").</p>\n";
  h += "<p class=\"note\">Каждый испытуемый входит в нормы своего испытания один раз, с первым "
       "испытанием без сомнений в хронометраже и без прерываний. Возраст — полных лет на день "
       "этого испытания. В группы по полу и по полу и возрасту входят те, у кого в списке есть и "
       "пол, и дата рождения; в «все испытуемые» — все. n — число значений показателя; P5, P25, "
       "P50 (медиана), P75 и P95 — процентили (как quantile(type = 7) в R): у P25 четверть "
       "значений ниже, у P95 — 95 из 100. Процентили даны, когда значений не меньше " +
       std::to_string(kMinPersons) + ". Это нормы этой лаборатории, а не диагноз.</p>\n";
  // With an empty table only this sentence follows, and no table is opened.
  if (table.empty()) {
    h += "<p>В сводке еще нет испытаний, из которых составляются нормы.</p>\n";
  }
  // The kind whose table is open; 0 means none is open yet.
  int kind = 0;
  for (const GroupNorms& g : table) {
    // A change of kind closes the previous table and opens a new one with two head rows: the hand
    // names spanning six columns each, then n and the five percentiles per hand.
    if (g.kind != kind) {
      if (kind != 0) h += "</table>\n";
      kind = g.kind;
      h += "<h2>" + EscapeHtml(TestName(kind)) +
           "</h2>\n<table><thead><tr>"
           "<th class=\"l\">Группа</th><th class=\"l\">Показатель</th>";
      for (const char* hand : kHandHead) h += std::string("<th colspan=\"6\">") + hand + "</th>";
      h += "</tr><tr><th></th><th></th>";
      for (int hand = 0; hand < 2; ++hand) {
        h += "<th>n</th><th>P5</th><th>P25</th><th>P50</th><th>P75</th><th>P95</th>";
      }
      h += "</tr></thead>\n";
    }
    const NormFigure* figures = NormFiguresOf(g.kind);
    for (int f = 0; f < kNormFigures; ++f) {
      // Only the first figure row of a group names it and its persons; class g draws the heavier
      // top border between groups.
      h += f == 0 ? "<tr class=\"g\"><td class=\"l\"><b>" + GroupText(g.group) + "</b>, " +
                        std::to_string(g.persons) + " чел.</td>"
                  : std::string("<tr><td></td>");
      h += std::string("<td class=\"l\">") + figures[f].name + "</td>";
      for (int hand = 0; hand < 2; ++hand) {
        const FigureNorm& norm = g.by[hand][f];
        // A hand's n can fall below the group's persons, because people lacking a figure are left
        // out of it.
        h += "<td>" + std::to_string(norm.n) + "</td>";
        for (int p = 0; p < kNormPercentiles; ++p) {
          // All five percentiles are dashed together when there are fewer than kMinPersons values.
          h += "<td>" + (norm.Enough() ? P(norm.p[p]) : std::string("—")) + "</td>";
        }
      }
      h += "</tr>\n";
    }
  }
  // Closes the last kind's table, if any was opened.
  if (kind != 0) h += "</table>\n";
  h += "</main>\n</body>\n</html>\n";
  return h;
}

}  // namespace tavrik::protocol
