// The reference groups, their percentiles and ranks, and the norm table's CSV form.
#include "protocol/norms.h"

#include <algorithm>
#include <cmath>

#include "protocol/csv.h"

namespace tavrik::protocol {

// Builds the lab's reference groups from summary rows, and from them works out R type 7
// percentiles, mid-ranks and the norm table's CSV text. NormTestOf turns a summary row into a
// NormTest: the kind, subject, date, a clean flag and each hand's figures. It finds the fields at
// column positions that Columns resolves once. ReferencePool::Add files a person's first clean
// test of a kind into up to three groups: all, their sex, and their sex and age band. New values
// wait in unsorted `added` lists, and Place and Table call Settle to merge them into sorted
// `values` before reading, so Add may be called between them. Place reads each list through a
// Values view that can hide the subject's own value, and NormsCsv writes the rows that Table
// returns.
const char kNormsPageFile[] = "Нормы.html";
const char kNormsTableFile[] = "Нормы.csv";
// Index 0 to 4 is P5, P25, P50, P75 and P95, in that order; the page code reads p[0] and p[4] as
// the outer ends and p[2] as the median.
const double kNormPercentile[kNormPercentiles] = {0.05, 0.25, 0.5, 0.75, 0.95};

namespace {

// The position of each entry is the figure index f used by NormTest::value, Entry::value and
// Standing::by. Only the accurate figure has a `whole`, so NormTestOf reads it as accurate /
// answers of that hand, through Percent, rather than as a decimal field.
const NormFigure kMovingFigures[kNormFigures] = {
    {"Попаданий", "Попаданий", kColumnHits, nullptr, 0},
    {"Точных, %", "Точных, %", kColumnAccurate, kColumnAnswers, 1},
    {"Постоянная ошибка, мс", "Постоянная", kColumnConstantError, nullptr, 1},
    {"Абсолютная ошибка, мс", "Абсолютная", kColumnAbsoluteError, nullptr, 1},
    {"Переменная ошибка, мс", "Переменная", kColumnVariableError, nullptr, 1},
};

// No flash figure has a `whole`, so each is read straight from its decimal field.
const NormFigure kFlashFigures[kNormFigures] = {
    {"Попаданий", "Попаданий", kColumnHits, nullptr, 0},
    {"Время реакции, мс", "Время реакции", kColumnReactionTime, nullptr, 1},
    {"Ст. откл. времени реакции, мс", "Ст. откл.", kColumnReactionSd, nullptr, 1},
    {"Упреждений", "Упреждений", kColumnAnticipations, nullptr, 0},
    {"Пропусков", "Пропусков", kColumnLapses, nullptr, 0},
};

// A run of values in ascending order, one of them (at `skip`, when not -1) left out: a group's
// values without the subject's own.
struct Values {
  // A view only: the vector must stay alive and unchanged while the view is used, so a Settle in
  // between would invalidate it.
  const std::vector<double>& all;
  // An index into `all`, not into the view; -1 shows every value.
  std::ptrdiff_t skip = -1;

  // For example, 20 values with skip 7 give a size of 19.
  std::size_t size() const { return all.size() - (skip >= 0 ? 1 : 0); }
  double operator[](std::size_t i) const {
    // Indexes at or past `skip` shift up by one. With all = {1, 2, 3, 4} and skip = 1, the view
    // reads 1, 3, 4.
    return skip >= 0 && static_cast<std::ptrdiff_t>(i) >= skip ? all[i + 1] : all[i];
  }
};

double PercentileOf(const Values& v, double p) {
  // As R works it out, to the last bit: index = 1 + (n - 1) p, counted from 1; lo its floor,
  // h = index - lo, and (1 - h) x[lo] + h x[lo + 1] where h > 0 and the two differ.
  const double index = 1 + static_cast<double>(v.size() - 1) * p;
  const double lo = std::floor(index);
  const std::size_t at = static_cast<std::size_t>(lo) - 1;
  const double q = v[at];
  const double h = index - lo;
  // When h is 0 the index lands on a value, and at the last value (p = 1) there is no next value
  // to read, so the value itself is returned.
  if (!(h > 0) || at + 1 >= v.size()) return q;
  const double next = v[at + 1];
  // Equal neighbours return the stored value as it stands, rather than (1 - h) q + h q, which
  // floating point might not give back exactly.
  if (next == q) return q;
  return (1 - h) * q + h * next;
}

// `n` must not be 0. Adding 2n and dividing by 4n floors (rank + 0.5) in whole numbers. Take below
// 1, equal 0, n 8: the rank is 12.5, twice = 200, and (400 + 16) / 32 = 13. Take below 3, equal 2,
// n 20: twice = 800, (1600 + 40) / 80 = 20, which is exactly (3 + 1) / 20 × 100.
int MidRankOf(std::size_t below, std::size_t equal, std::size_t n) {
  // (below + equal / 2) / n × 100 rounded half up, in whole numbers: exact at every half.
  const std::size_t twice = (2 * below + equal) * 100;  // 2 n × the rank
  return static_cast<int>((twice * 2 + 2 * n) / (4 * n));
}

// Returns npos when the summary header lacks the column; Field then gives an empty string for it,
// because npos is never below a row's size.
std::size_t ColumnAt(std::string_view column) {
  const auto& h = SummaryHeader();
  const auto it = std::find(h.begin(), h.end(), column);
  return it == h.end() ? std::string::npos : static_cast<std::size_t>(it - h.begin());
}

// Where NormTestOf finds its fields, worked out once.
struct Columns {
  // Positions in SummaryHeader(); npos for a column the header lacks.
  std::size_t test, subject, when, timing, interruptions;
  struct Figure {
    // Per hand: the figure's own column and, for a ratio figure, its denominator column (npos
    // otherwise).
    std::size_t column[2], whole[2];
  };
  // Each kind's vector holds kNormFigures entries in NormFiguresOf order, so NormTestOf can index
  // it by f.
  std::map<int, std::vector<Figure>> figures;  // by kind

  // Runs once, on the first NormTestOf call, through that function's static; every kind in
  // kTestKinds gets an entry, which later lookups by kind rely on.
  Columns() {
    test = ColumnAt(kColumnTest);
    subject = ColumnAt(kColumnSubject);
    when = ColumnAt(kColumnWhen);
    timing = ColumnAt(kColumnTiming);
    interruptions = ColumnAt(kColumnInterruptions);
    for (const TestKindInfo& k : kTestKinds) {
      for (int f = 0; f < kNormFigures; ++f) {
        const NormFigure& nf = NormFiguresOf(k.kind)[f];
        Figure fig{};
        for (const Hand hand : {kLeft, kRight}) {
          fig.column[hand] = ColumnAt(HandColumnName(nf.column, hand));
          // npos here is what tells NormTestOf to parse the figure directly as a decimal.
          fig.whole[hand] = nf.whole ? ColumnAt(HandColumnName(nf.whole, hand)) : std::string::npos;
        }
        figures[k.kind].push_back(fig);
      }
    }
  }
};

// Out-of-range positions, npos among them, give the same static empty string, so the returned
// reference stays valid after the call.
const std::string& Field(const SummaryRow& row, std::size_t at) {
  static const std::string none;
  return at < row.fields.size() ? row.fields[at] : none;
}

// A test interrupted at least once; a field that is no number counts as one, so that the test is
// not taken into a reference on a guess.
bool Interrupted(const std::string& field) {
  // An empty field counts as no interruption, "0" as none, "2" as one, and a field that does not
  // parse as a whole number as one.
  int n = 0;
  if (field.empty()) return false;
  return !ParseWhole(field, &n) || n > 0;
}

}  // namespace

// Unknown ages arrive as -1 and give -1, so the person stays out of the sex and band groups. Band
// boundaries: 17 → 0, 18 → 1, 29 → 1, 30 → 2, 44 → 2, 45 → 3, 60 → 4.
int AgeBand(int age) {
  if (age < 0) return -1;
  if (age < 18) return 0;
  if (age < 30) return 1;
  if (age < 45) return 2;
  if (age < 60) return 3;
  return 4;
}

const char* AgeBandText(int band) {
  static const char* const kText[kAgeBands] = {"до 18 лет", "18-29 лет", "30-44 лет", "45-59 лет",
                                               "60 лет и старше"};
  // A band outside 0 .. kAgeBands - 1, -1 among them, gives an empty text.
  return band >= 0 && band < kAgeBands ? kText[band] : "";
}

// An unknown sex always reads as all subjects, whatever the band; the band is added only to a
// known sex.
std::string GroupText(const NormGroup& group) {
  if (group.sex == Sex::kUnknown) return "все испытуемые";
  std::string text = group.sex == Sex::kMale ? "мужчины" : "женщины";
  if (group.band >= 0) text += std::string(" ") + AgeBandText(group.band);
  return text;
}

// Null for a value that FindTestKind does not know; every known kind other than kTestFlash shares
// the moving figures.
const NormFigure* NormFiguresOf(int test_kind) {
  if (!FindTestKind(test_kind)) return nullptr;
  return test_kind == kTestFlash ? kFlashFigures : kMovingFigures;
}

// A row whose test field names no kind returns with kind 0 and every other field at its default.
// Add then ignores it (it is not clean), and Place returns an unmade Standing.
NormTest NormTestOf(const SummaryRow& row) {
  static const Columns at;
  NormTest t;
  const std::string& test = Field(row, at.test);
  for (const TestKindInfo& k : kTestKinds) {
    // The loop does not stop at a match, so if two kinds shared a name the later one would win.
    if (test == k.name) t.kind = k.kind;
  }
  if (t.kind == 0) return t;
  t.subject = Field(row, at.subject);
  t.date = DateOfWhen(Field(row, at.when));
  // Both conditions are needed: the timing field must equal the clean verdict exactly, and the
  // interruptions field must not count as interrupted.
  t.clean = Field(row, at.timing) == kTimingClean && !Interrupted(Field(row, at.interruptions));
  // at() finds every kind that the loop above can set, because Columns filled an entry for each
  // kind in kTestKinds.
  const std::vector<Columns::Figure>& figures = at.figures.at(t.kind);
  for (int f = 0; f < kNormFigures; ++f) {
    const Columns::Figure& fig = figures[static_cast<std::size_t>(f)];
    for (const Hand hand : {kLeft, kRight}) {
      double& value = t.value[hand][f];
      if (fig.whole[hand] == std::string::npos) {
        // An empty or non-numeric field leaves `has` false, so that person drops out of this
        // figure only.
        t.has[hand][f] = ParseDecimal(Field(row, fig.column[hand]), &value);
        continue;
      }
      int part = 0, whole = 0;
      // Both fields must be whole numbers and the denominator above 0. With no answers, `has`
      // stays false and `value` stays 0, which keeps a division by zero out of Percent.
      if (ParseWhole(Field(row, fig.column[hand]), &part) &&
          ParseWhole(Field(row, fig.whole[hand]), &whole) && whole > 0) {
        t.has[hand][f] = true;
        value = Percent(part, whole);
      }
    }
  }
  return t;
}

// The whole sorted vector is used, none left out.
double Percentile(const std::vector<double>& sorted, double p) {
  return PercentileOf(Values{sorted}, p);
}

// lower_bound counts the values below, and upper_bound from there counts the equal ones. For {1,
// 2, 2, 3} and a value of 2: below 1, equal 2, n 4, rank 50.
int MidRank(const std::vector<double>& sorted, double value) {
  const auto lo = std::lower_bound(sorted.begin(), sorted.end(), value);
  const auto hi = std::upper_bound(lo, sorted.end(), value);
  return MidRankOf(static_cast<std::size_t>(lo - sorted.begin()), static_cast<std::size_t>(hi - lo),
                   sorted.size());
}

// Keeps only a reference to `subjects`, which is why the list must outlive the pool.
ReferencePool::ReferencePool(const SubjectList& subjects) : subjects_(subjects) {}

// Sorting only the new batch and merging it costs less than inserting each value in place. It is
// const because Place and Table are const; the lists are mutable.
void ReferencePool::Group::Settle() const {
  for (int hand = 0; hand < 2; ++hand) {
    for (int f = 0; f < kNormFigures; ++f) {
      std::vector<double>& added_values = added[hand][f];
      if (added_values.empty()) continue;
      std::vector<double>& v = values[hand][f];
      std::sort(added_values.begin(), added_values.end());
      const std::size_t settled = v.size();
      v.insert(v.end(), added_values.begin(), added_values.end());
      // inplace_merge needs both halves ascending: the front from the previous Settle, the back
      // from the sort just above.
      std::inplace_merge(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(settled), v.end());
      // Cleared so that the next Settle does not merge the same values twice.
      added_values.clear();
    }
  }
}

// Layout for kAgeBands = 5: 0 all; 1 male, 2 female; 3–7 male bands, 8–12 female bands. For
// example, female band 2 → 3 + 5 + 2 = 10.
int ReferencePool::GroupIndex(const NormGroup& g) {
  if (g.sex == Sex::kUnknown) return 0;
  const int sex = g.sex == Sex::kMale ? 0 : 1;
  return g.band < 0 ? 1 + sex : 3 + sex * kAgeBands + g.band;
}

// The inverse of GroupIndex. Index 10 → i = 7, which is at least kAgeBands, so female, band 7 % 5
// = 2.
NormGroup ReferencePool::GroupAt(int index) {
  if (index == 0) return {};
  if (index < 3) return {index == 1 ? Sex::kMale : Sex::kFemale, -1};
  const int i = index - 3;
  return {i < kAgeBands ? Sex::kMale : Sex::kFemale, i % kAgeBands};
}

// A subject missing from the list gives listed false, age -1, unknown sex and an empty group; the
// age is taken on the date passed in.
SubjectFacts ReferencePool::FactsOf(const std::string& subject, const Date& on) const {
  SubjectFacts facts;
  const SubjectEntry* e = subjects_.Find(subject);
  if (!e) return facts;
  facts.listed = true;
  facts.age = AgeOn(e->birth, on);
  facts.sex = e->sex;
  facts.group = e->group;
  return facts;
}

// Keyed by the subject's name exactly as it stands, so only the first clean test under a name and
// kind reaches the groups.
void ReferencePool::Add(const NormTest& t) {
  if (t.kind == 0 || !t.clean) return;
  Kind& kind = kinds_[t.kind];
  const auto [it, added] = kind.persons.try_emplace(t.subject);
  if (!added) return;  // the person's first clean test stands for them
  Entry& e = it->second;
  const SubjectFacts facts = FactsOf(t.subject, t.date);
  const int band = AgeBand(facts.age);
  // Everyone joins group 0; groups 1 and 2 stay -1 unless both the sex and the age band are known.
  e.groups[0] = 0;
  if (facts.sex != Sex::kUnknown && band >= 0) {
    e.groups[1] = GroupIndex({facts.sex, -1});
    e.groups[2] = GroupIndex({facts.sex, band});
  }
  for (const int g : e.groups) {
    if (g < 0) continue;
    Group& group = kind.groups[g];
    // `persons` counts the person even where they lack some figures, so a figure's n can fall
    // below the group's persons.
    ++group.persons;
    for (int hand = 0; hand < 2; ++hand) {
      for (int f = 0; f < kNormFigures; ++f) {
        if (!t.has[hand][f]) continue;
        // Values wait in `added` until a Settle; Place and Table settle before they read.
        group.added[hand][f].push_back(t.value[hand][f]);
      }
    }
  }
  // The entry keeps the person's values so that Place can find and leave out their own value when
  // it places a later test of theirs.
  for (int hand = 0; hand < 2; ++hand) {
    for (int f = 0; f < kNormFigures; ++f) {
      e.has[hand][f] = t.has[hand][f];
      e.value[hand][f] = t.value[hand][f];
    }
  }
}

// Does not add `t`. A kind with no tests yet maps to an empty static Kind, so every count is 0 and
// nothing is compared.
Standing ReferencePool::Place(const NormTest& t) const {
  Standing s;
  if (t.kind == 0) return s;
  s.made = true;
  s.kind = t.kind;
  s.subject = FactsOf(t.subject, t.date);
  static const Kind kNone;
  const auto k = kinds_.find(t.kind);
  const Kind& kind = k == kinds_.end() ? kNone : k->second;
  const auto own_it = kind.persons.find(t.subject);
  const Entry* own = own_it == kind.persons.end() ? nullptr : &own_it->second;
  // True when the subject already stands in the pool for this kind and their entry belongs to
  // group `g`.
  auto holds_own = [own](int g) {
    return own &&
           std::find(std::begin(own->groups), std::end(own->groups), g) != std::end(own->groups);
  };
  // Group size without the subject, so that nobody is compared with their own earlier test.
  auto persons = [&](int g) { return kind.groups[g].persons - (holds_own(g) ? 1 : 0); };

  // The narrowing falls back from band to sex to all. With 25 others in the band group and 40 in
  // the sex group, the sex group is chosen.
  int chosen = 0;
  const int band = AgeBand(s.subject.age);
  if (s.subject.sex != Sex::kUnknown && band >= 0) {
    const int by_sex = GroupIndex({s.subject.sex, -1});
    const int by_band = GroupIndex({s.subject.sex, band});
    if (persons(by_band) >= kNarrowPersons) {
      chosen = by_band;
    } else if (persons(by_sex) >= kNarrowPersons) {
      chosen = by_sex;
    }
  }
  s.group = GroupAt(chosen);
  s.persons = persons(chosen);
  // This covers persons only; each figure also needs kMinPersons values of its own for percentiles
  // and a rank.
  s.compared = s.persons >= kMinPersons;
  const Group& group = kind.groups[chosen];
  // Settles the chosen group only, and mutates its mutable lists through the const pool.
  group.Settle();
  for (int hand = 0; hand < 2; ++hand) {
    for (int f = 0; f < kNormFigures; ++f) {
      Standing::Place& place = s.by[hand][f];
      place.has_value = t.has[hand][f];
      place.value = t.value[hand][f];
      const std::vector<double>& all = group.values[hand][f];
      Values v{all};
      // Any copy of an equal value may be hidden, since copies are indistinguishable; lower_bound
      // finds the first of them, which exists because the own value was added to this group.
      if (holds_own(chosen) && own->has[hand][f]) {
        v.skip = std::lower_bound(all.begin(), all.end(), own->value[hand][f]) - all.begin();
      }
      // The count without the subject's own value.
      place.norm.n = static_cast<int>(v.size());
      // Fewer than kMinPersons values: no percentiles and no rank for this figure.
      if (!place.norm.Enough()) continue;
      for (int p = 0; p < kNormPercentiles; ++p) {
        place.norm.p[p] = PercentileOf(v, kNormPercentile[p]);
      }
      // The percentiles still show when the subject lacks the figure; only the rank needs the
      // value.
      if (!place.has_value) continue;
      const double x = place.value;
      // Counted over `all`, then corrected for the hidden value below. `x` is this test's value,
      // which can differ from `mine`, the person's first clean test.
      const auto lo = std::lower_bound(all.begin(), all.end(), x);
      std::size_t below = static_cast<std::size_t>(lo - all.begin());
      std::size_t equal = static_cast<std::size_t>(std::upper_bound(lo, all.end(), x) - lo);
      if (v.skip >= 0) {
        const double mine = own->value[hand][f];
        // For example, with x = 5 and mine = 4, one value fewer lies below; with mine = 5, one
        // fewer is equal.
        if (mine < x) --below;
        if (mine == x) --equal;
      }
      // v.size() is at least kMinPersons here, so the division in MidRankOf is never by zero.
      place.rank = MidRankOf(below, equal, v.size());
    }
  }
  return s;
}

// Rows come ordered by kTestKinds, then by group index 0 to 12, and groups with no person are
// skipped. No one is left out here: every person of a group counts.
std::vector<GroupNorms> ReferencePool::Table() const {
  std::vector<GroupNorms> table;
  for (const TestKindInfo& k : kTestKinds) {
    const auto it = kinds_.find(k.kind);
    if (it == kinds_.end()) continue;
    for (int g = 0; g < kGroups; ++g) {
      const Group& group = it->second.groups[g];
      if (group.persons == 0) continue;
      group.Settle();
      GroupNorms row;
      row.kind = k.kind;
      row.group = GroupAt(g);
      row.persons = group.persons;
      for (int hand = 0; hand < 2; ++hand) {
        for (int f = 0; f < kNormFigures; ++f) {
          FigureNorm& norm = row.by[hand][f];
          const std::vector<double>& v = group.values[hand][f];
          norm.n = static_cast<int>(v.size());
          if (!norm.Enough()) continue;
          // Percentiles are filled only from kMinPersons values; below that only n is set.
          for (int p = 0; p < kNormPercentiles; ++p) norm.p[p] = Percentile(v, kNormPercentile[p]);
        }
      }
      table.push_back(row);
    }
  }
  return table;
}

// Ten columns, in the same order as the rows that NormsCsv builds.
const std::vector<std::string>& NormsHeader() {
  static const std::vector<std::string> header = {
      "Испытание", "Группа", "Рука", "Показатель", "n", "P5", "P25", "P50", "P75", "P95"};
  return header;
}

// The byte-order mark goes first and once, then the header. Each GroupNorms gives 2 hands ×
// kNormFigures rows. Only the text fields go through CsvField, and percentiles below kMinPersons
// values are empty cells.
std::string NormsCsv(const std::vector<GroupNorms>& table) {
  std::string text = kUtf8Bom + CsvRowText(NormsHeader());
  for (const GroupNorms& g : table) {
    // Never null here, because Table takes its kinds from kTestKinds.
    const NormFigure* figures = NormFiguresOf(g.kind);
    for (const Hand hand : {kLeft, kRight}) {
      for (int f = 0; f < kNormFigures; ++f) {
        const FigureNorm& norm = g.by[hand][f];
        std::vector<std::string> row = {CsvField(TestName(g.kind)), CsvField(GroupText(g.group)),
                                        HandText(hand), CsvField(figures[f].name),
                                        std::to_string(norm.n)};
        for (int p = 0; p < kNormPercentiles; ++p) {
          row.push_back(norm.Enough() ? DecimalText(norm.p[p], 1) : "");
        }
        text += CsvRowText(row);
      }
    }
  }
  return text;
}

}  // namespace tavrik::protocol
