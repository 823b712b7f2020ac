// The lab's own norms: every test placed among the lab's earlier subjects of the same test, by
// sex and age, and the lab's norm table made from the same selection.
//
// The reference of a test is made of the tests of its kind that come before it in Сводка.csv (the
// rows above its row: the end of a test appends its row last, and a rebuild writes them oldest
// first), leaving out every test of the subject themself and every test whose timing was in doubt
// (Хронометраж is not the clean verdict) or that was interrupted (Прерываний above 0; an absent or
// empty field is none). Of what remains each person, a name exactly as typed, counts with their
// first test only, so that a frequent subject weighs no more than anyone else. The group is
// narrowed, while the narrower group still holds kNarrowPersons persons, from all to the subject's
// sex and then to their sex and age band; a subject whose sex or age is not known is compared with
// all, and a person whose sex or birth date is not known counts only among all. Below kMinPersons
// persons there is no comparison. Ages are whole years on the date of each test (subjects.h).
//
// Each figure's values are those of the group's persons that have it (an empty field in the
// summary, such as the variable error of a single answer, leaves that person out of that figure
// only). Its percentiles are R's type 7 (quantile(type = 7): h = (n - 1)p + 1, linear between the
// order statistics), and a value's rank is its mid-rank: (number below + half the number equal) /
// n × 100, rounded half up to a whole number. The values are taken as the summary writes them, so
// that the subject's own value is compared as rounded as everyone else's.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/subjects.h"
#include "protocol/summary.h"

namespace tavrik::protocol {

extern const char kNormsPageFile[];   // "Нормы.html"
extern const char kNormsTableFile[];  // "Нормы.csv"

// A group is compared with at all from this many persons, and narrowed only to one that keeps
// kNarrowPersons.
constexpr int kMinPersons = 20;
constexpr int kNarrowPersons = 30;

// The age bands: under 18, 18-29, 30-44, 45-59, 60 and over.
constexpr int kAgeBands = 5;
int AgeBand(int age);               // 0 .. kAgeBands - 1; -1 for an age not known (-1)
const char* AgeBandText(int band);  // "до 18 лет", "18-29 лет", …, "60 лет и старше"

// A group of persons: all (sex not known), one sex (band -1), or one sex and one age band.
struct NormGroup {
  Sex sex = Sex::kUnknown;
  int band = -1;
};
// "все испытуемые", "мужчины", "женщины 18-29 лет".
std::string GroupText(const NormGroup& group);

// The figures a test is placed by, per hand, kNormFigures for each kind: hits, accurate answers in
// per cent, constant, absolute and variable error for the moving tests; hits, mean and SD of the
// reaction time, anticipations and lapses for the flash test.
constexpr int kNormFigures = 5;
struct NormFigure {
  const char* name;  // as Нормы.csv and Нормы.html name it, e.g. "Постоянная ошибка, мс"
  const char* short_name;  // as the protocol's section names it, e.g. "Постоянная"
  const char* column;      // the summary's column of each hand it is read from
  const char* whole;       // when not null: the figure is column / whole × 100 of that hand
  int decimals;            // of the subject's own value on the page: 0 for counts
};
// The figures of a kind, kNormFigures of them; null for a value that is no kind.
const NormFigure* NormFiguresOf(int test_kind);

// What a summary row gives the norms.
struct NormTest {
  int kind = 0;  // 0: the row's test is no kind
  std::string subject;
  Date date;           // of the test
  bool clean = false;  // timing clean and not interrupted: the test may stand in a reference
  bool has[2][kNormFigures] = {};
  double value[2][kNormFigures] = {};
};
NormTest NormTestOf(const SummaryRow& row);

// The percentiles of the norms, and R's type 7 percentile of `sorted` values (ascending, at least
// one).
constexpr int kNormPercentiles = 5;
extern const double kNormPercentile[kNormPercentiles];  // 0.05, 0.25, 0.5, 0.75, 0.95
double Percentile(const std::vector<double>& sorted, double p);
// The mid-rank of `value` among `sorted` values (at least one), 0 to 100.
int MidRank(const std::vector<double>& sorted, double value);

// One figure of a group: the number of its values and, from kMinPersons of them, their
// percentiles kNormPercentile.
struct FigureNorm {
  int n = 0;
  double p[kNormPercentiles] = {};
  bool Enough() const { return n >= kMinPersons; }
};

// What the list of subjects says of a test's subject.
struct SubjectFacts {
  bool listed = false;
  int age = -1;  // on the test's date
  Sex sex = Sex::kUnknown;
  std::string group;
};

// A test placed among its reference.
struct Standing {
  bool made = false;  // worked out: the page shows its section
  int kind = 0;
  SubjectFacts subject;
  NormGroup group;
  int persons = 0;        // in the group, the subject left out
  bool compared = false;  // persons >= kMinPersons
  struct Place {
    FigureNorm norm;
    bool has_value = false;  // the subject has the figure
    double value = 0;
    int rank = 0;  // with has_value and norm.Enough()
  } by[2][kNormFigures];
};

// The norms of one group of a kind, for the norm table.
struct GroupNorms {
  int kind = 0;
  NormGroup group;
  int persons = 0;
  FigureNorm by[2][kNormFigures];
};

// The reference of every test of a summary, built in one pass: each row is placed against the
// rows added before it, then added itself.
class ReferencePool {
 public:
  // `subjects` must outlive the pool.
  explicit ReferencePool(const SubjectList& subjects);

  // Adds a test that comes after those added so far: it joins the reference when it is clean and
  // its person has no test of its kind there yet.
  void Add(const NormTest& t);
  // `t` placed among the tests added so far.
  Standing Place(const NormTest& t) const;
  // Every group of every kind that holds a person: all, each sex, each sex and age band.
  std::vector<GroupNorms> Table() const;

  SubjectFacts FactsOf(const std::string& subject, const Date& on) const;

 private:
  static constexpr int kGroups = 3 + 2 * kAgeBands;  // all; male, female; sex and band
  struct Entry {
    int groups[3] = {-1, -1, -1};  // the groups the person stands in, -1 for none
    bool has[2][kNormFigures] = {};
    double value[2][kNormFigures] = {};
  };
  struct Group {
    int persons = 0;
    // Ascending once settled; the values added since wait apart, so that a summary read whole
    // sorts each list once instead of inserting every value in its place.
    mutable std::vector<double> values[2][kNormFigures];
    mutable std::vector<double> added[2][kNormFigures];
    void Settle() const;
  };
  struct Kind {
    std::unordered_map<std::string, Entry> persons;
    Group groups[kGroups];
  };
  static int GroupIndex(const NormGroup& g);
  static NormGroup GroupAt(int index);

  const SubjectList& subjects_;
  std::map<int, Kind> kinds_;
};

// Нормы.csv: the record's CSV form (byte-order mark, ";", decimal comma, CR LF), one row per kind,
// group, hand and figure: Испытание;Группа;Рука;Показатель;n;P5;P25;P50;P75;P95, the percentiles
// empty below kMinPersons values.
std::string NormsCsv(const std::vector<GroupNorms>& table);
// The header row of Нормы.csv.
const std::vector<std::string>& NormsHeader();

}  // namespace tavrik::protocol
