// The lab's norms: the reference group of a test (each person's first clean test before it, the
// subject left out, the narrowing and the cut-off at their edges), age on a test's date, the
// mid-rank with ties, the percentiles against R's, the list of subjects as an examiner's
// spreadsheet leaves it, and what a summary row gives the norms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/csv.h"
#include "protocol/norms.h"
#include "protocol/norms_page.h"
#include "protocol/protocol.h"
#include "protocol/subjects.h"
#include "protocol/summary.h"
#include "testkit/sample_reports.h"

namespace tavrik::protocol {
namespace {

std::vector<std::string> Texts(const std::vector<ReadProblem>& problems) {
  std::vector<std::string> out;
  for (const auto& p : problems) out.push_back(ProblemText(p));
  return out;
}

Date D(int day, int month, int year) {
  return {year, month, day};
}

TEST(NormsAge, WholeYearsOnTheTestsDateAndTheBandsAtTheirEdges) {
  const struct {
    Date birth, on;
    int age;
  } cases[] = {
      {D(15, 3, 2000), D(14, 3, 2018), 17},  // the day before the birthday
      {D(15, 3, 2000), D(15, 3, 2018), 18},  // the birthday itself
      {D(15, 3, 2000), D(1, 1, 2019), 18},
      {D(29, 2, 2000), D(28, 2, 2018), 17},  // no 29 February in 2018: the birthday is 1 March
      {D(29, 2, 2000), D(1, 3, 2018), 18},
      {D(29, 2, 2000), D(28, 2, 2020), 19},  // a leap year has the day itself
      {D(29, 2, 2000), D(29, 2, 2020), 20},
      {D(31, 12, 1950), D(31, 12, 2026), 76},
      {D(15, 3, 2000), D(15, 3, 2000), 0},
      {D(15, 3, 2000), D(14, 3, 2000), -1},  // born after the test
      {Date{}, D(14, 3, 2000), -1},          // not known
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.birth.day) + "." + std::to_string(c.birth.month) + "." +
                 std::to_string(c.birth.year) + " on " + std::to_string(c.on.day) + "." +
                 std::to_string(c.on.month) + "." + std::to_string(c.on.year));
    EXPECT_EQ(AgeOn(c.birth, c.on), c.age);
  }
  const struct {
    int age, band;
    const char* text;
  } bands[] = {{-1, -1, ""},
               {0, 0, "до 18 лет"},
               {17, 0, "до 18 лет"},
               {18, 1, "18-29 лет"},
               {29, 1, "18-29 лет"},
               {30, 2, "30-44 лет"},
               {44, 2, "30-44 лет"},
               {45, 3, "45-59 лет"},
               {59, 3, "45-59 лет"},
               {60, 4, "60 лет и старше"},
               {99, 4, "60 лет и старше"}};
  for (const auto& b : bands) {
    EXPECT_EQ(AgeBand(b.age), b.band) << b.age;
    EXPECT_STREQ(AgeBandText(b.band), b.text) << b.age;
  }
}

TEST(NormsStatistics, PercentilesAreRsTypeSeven) {
  // quantile(x, c(0.05, 0.25, 0.5, 0.75, 0.95), type = 7) in R 4.2.2, printed to 17 digits.
  const struct {
    std::vector<double> x;
    double want[kNormPercentiles];
  } cases[] = {
      {{7}, {7, 7, 7, 7, 7}},
      {{3, -1}, {-0.79999999999999982, 0, 1, 2, 2.79999999999999982}},
      {{26, 31, 22, 29, 27, 27, 35, 24, 30, 28},
       {22.899999999999999, 26.25, 27.5, 29.75, 33.199999999999996}},
      {{-33.8, -31.7, -28.1, -37.9, -23.9, -30.2, -35.5, -29.9, -31.7, -26.4, -32.2,
        -34.0, -27.5, -30.8, -36.1, -25.0, -31.1, -29.3, -33.3, -28.8, -30.0},
       {-36.100000000000001, -33.299999999999997, -30.800000000000001, -28.800000000000001, -25}},
      {{17.5, 25,   22.5, 30,   12.5, 25, 27.5, 32.5, 20, 25,   35,   22.5, 25, 30, 27.5, 17.5, 25,
        20,   37.5, 22.5, 27.5, 30,   25, 15,   32.5, 25, 22.5, 27.5, 20,   25, 30, 25,   27.5},
       {16.5, 22.5, 25, 27.5, 33.5}},
  };
  for (const auto& c : cases) {
    std::vector<double> sorted = c.x;
    std::sort(sorted.begin(), sorted.end());
    for (int p = 0; p < kNormPercentiles; ++p) {
      EXPECT_DOUBLE_EQ(Percentile(sorted, kNormPercentile[p]), c.want[p])
          << "n = " << sorted.size() << ", p = " << kNormPercentile[p];
    }
  }
}

TEST(NormsStatistics, TheMidRankCountsHalfOfTheTies) {
  const std::vector<double> values = {1, 2, 2, 2, 3};
  const std::vector<double> two_fives = {5, 5, 6, 7, 8, 9, 10, 11};
  const std::vector<double> forty = [] {
    std::vector<double> v;
    for (int i = 0; i < 40; ++i) v.push_back(i);
    return v;
  }();
  const struct {
    const std::vector<double>& sorted;
    double value;
    int rank;
  } cases[] = {
      {values, 2, 50},     // (1 + 3/2) / 5
      {values, 1, 10},     // (0 + 1/2) / 5
      {values, 3, 90},     // (4 + 1/2) / 5
      {values, 0, 0},      // below every value
      {values, 2.5, 80},   // between: 4 below
      {values, 4, 100},    // above every value
      {two_fives, 5, 13},  // (0 + 2/2) / 8 = 12,5: half up
      {forty, 1, 4},       // (1 + 1/2) / 40 = 3,75
      {forty, 0.5, 3},     // 1 / 40 = 2,5: half up
      {forty, 39, 99},     // (39 + 1/2) / 40 = 98,75
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MidRank(c.sorted, c.value), c.rank) << c.value << " among " << c.sorted.size();
  }
}

// Persons for a pool: each name gets a row of the list with its sex and birth date.
class NormsGroupTest : public ::testing::Test {
 protected:
  // A person of `sex` ("м", "ж" or "") and `age` on 1 June 2026 (-1: no birth date).
  void Person(const std::string& name, const char* sex, int age) {
    list_text_ += CsvRowText(
        {CsvField(name), age < 0 ? "" : "02.06." + std::to_string(2026 - age - 1), sex, "", ""});
  }
  // A clean linear test of `name` on `day` June 2026 with the value `v` for every figure.
  static NormTest Test(const std::string& name, int day, double v, bool clean = true) {
    NormTest t;
    t.kind = kTestLinear;
    t.subject = name;
    t.date = D(day, 6, 2026);
    t.clean = clean;
    for (int hand = 0; hand < 2; ++hand) {
      for (int f = 0; f < kNormFigures; ++f) {
        t.has[hand][f] = true;
        t.value[hand][f] = v;
      }
    }
    return t;
  }
  // `count` persons "<prefix> <i>" of one sex and age, a test each with values 1, 2, 3, ...
  void Persons(const std::string& prefix, const char* sex, int age, int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = prefix + " " + std::to_string(i + 1);
      Person(name, sex, age);
      tests_.push_back(Test(name, 1, i + 1));
    }
  }
  Standing Place(const NormTest& t) {
    std::vector<ReadProblem> problems;
    subjects_ = ReadSubjects(
        kUtf8Bom + CsvRowText({"Испытуемый", "Дата рождения", "Пол", "Группа", "Примечание"}) +
            list_text_,
        kSubjectsFile, &problems);
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(Texts(problems));
    ReferencePool pool(subjects_);
    for (const NormTest& before : tests_) pool.Add(before);
    return pool.Place(t);
  }

  std::string list_text_;
  std::vector<NormTest> tests_;
  SubjectList subjects_;
};

TEST_F(NormsGroupTest, EachPersonsFirstCleanTestOnlyAndNeverTheSubjectsOwn) {
  Persons("Мужчина", "м", 25, 20);
  // A person tested again, and their later test with other values: only the first one counts.
  tests_.push_back(Test("Мужчина 1", 2, 100));
  // A test in doubt (timing or an interruption) is no reference; the same person's next clean
  // test is their first.
  Person("Сомнение", "м", 25);
  tests_.push_back(Test("Сомнение", 2, 1000, false));
  tests_.push_back(Test("Сомнение", 3, 21));
  // The subject's own earlier tests: left out of their own reference.
  Person("Испытуемый", "м", 25);
  tests_.push_back(Test("Испытуемый", 3, 500));
  const Standing s = Place(Test("Испытуемый", 10, 11));
  EXPECT_TRUE(s.made);
  EXPECT_EQ(GroupText(s.group), "все испытуемые");
  EXPECT_EQ(s.persons, 21);
  EXPECT_TRUE(s.compared);
  const Standing::Place& p = s.by[kLeft][0];
  EXPECT_EQ(p.norm.n, 21);
  // 1 .. 21: the median 11, no 100, 500 or 1000 among them.
  EXPECT_DOUBLE_EQ(p.norm.p[2], 11);
  EXPECT_DOUBLE_EQ(p.norm.p[4], 20);
  EXPECT_EQ(p.rank, 50);  // 10 below, 1 equal: (10 + 0,5) / 21
}

TEST_F(NormsGroupTest, AFigureAPersonLacksLeavesThemOutOfThatFigureOnly) {
  Persons("Мужчина", "м", 25, 25);
  tests_[3].has[kRight][4] = false;  // the variable error of a single answer
  const Standing s = Place(Test("Новый", 10, 5));
  EXPECT_EQ(s.persons, 25);
  EXPECT_EQ(s.by[kRight][4].norm.n, 24);
  EXPECT_EQ(s.by[kRight][3].norm.n, 25);
  EXPECT_EQ(s.by[kLeft][4].norm.n, 25);
}

TEST_F(NormsGroupTest, TheGroupNarrowsWhileItKeepsThirtyPersons) {
  const struct {
    int men_in_band, men_elsewhere, men_without_birth, women;
    const char* subject_sex;
    int subject_age;
    const char* group;
    int persons;
  } cases[] = {
      {30, 0, 0, 5, "м", 25, "мужчины 18-29 лет", 30},
      {29, 0, 0, 5, "м", 25, "все испытуемые", 34},  // nor 30 men
      {29, 1, 0, 5, "м", 25, "мужчины", 30},
      {29, 1, 0, 5, "м", 18, "мужчины", 30},         // 18 is the band's first year
      {29, 1, 0, 5, "м", 30, "мужчины", 30},         // 30 is the next band
      {0, 30, 0, 5, "м", 17, "мужчины", 30},         // the men are 25: none under 18
      {29, 0, 1, 5, "м", 25, "все испытуемые", 35},  // a man without a birth date: all only
      {30, 0, 0, 5, "", 25, "все испытуемые", 35},   // the subject's sex not known
      {30, 0, 0, 5, "м", -1, "все испытуемые", 35},  // the subject's age not known
      {30, 0, 0, 30, "ж", 25, "женщины", 30},        // the women are 45
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group + std::string(", ") + std::to_string(c.men_in_band) + " in the band");
    list_text_.clear();
    tests_.clear();
    Persons("Мужчина", "м", 25, c.men_in_band);
    Persons("Другой", "м", 50, c.men_elsewhere);
    Persons("Без даты", "м", -1, c.men_without_birth);
    Persons("Женщина", "ж", 45, c.women);
    Person("Испытуемый", c.subject_sex, c.subject_age);
    // The subject's own earlier test stands in their group, and is left out of its count.
    tests_.push_back(Test("Испытуемый", 1, 7));
    const Standing s = Place(Test("Испытуемый", 1, 7));
    EXPECT_EQ(GroupText(s.group), c.group);
    EXPECT_EQ(s.persons, c.persons);
  }
}

TEST_F(NormsGroupTest, BelowTwentyPersonsThereIsNoComparison) {
  for (const int persons : {19, 20}) {
    SCOPED_TRACE(persons);
    list_text_.clear();
    tests_.clear();
    Persons("Мужчина", "м", 25, persons);
    const Standing s = Place(Test("Новый", 10, 5));
    EXPECT_EQ(s.persons, persons);
    EXPECT_EQ(s.compared, persons >= 20);
    EXPECT_EQ(s.by[kLeft][0].norm.Enough(), persons >= 20);
    std::string page;
    AppendPlaceSection(page, s);
    if (persons < 20) {
      EXPECT_NE(page.find("когда их наберется 20: сейчас 19, нужно ещё 1"), std::string::npos)
          << page;
    } else {
      EXPECT_NE(page.find("Место среди испытуемых лаборатории: все испытуемые, n = 20"),
                std::string::npos)
          << page;
    }
  }
}

TEST_F(NormsGroupTest, TheNormTableCountsEveryPersonOnceByGroup) {
  Persons("Мужчина", "м", 25, 22);
  Persons("Женщина", "ж", 70, 3);
  Persons("Без пола", "", 25, 1);
  tests_.push_back(Test("Мужчина 1", 5, 99));
  Place(Test("x", 1, 1));
  ReferencePool pool(subjects_);
  for (const NormTest& t : tests_) pool.Add(t);
  std::vector<std::string> groups;
  for (const GroupNorms& g : pool.Table()) {
    groups.push_back(GroupText(g.group) + " " + std::to_string(g.persons));
  }
  EXPECT_EQ(groups,
            (std::vector<std::string>{"все испытуемые 26", "мужчины 22", "женщины 3",
                                      "мужчины 18-29 лет 22", "женщины 60 лет и старше 3"}));
  const std::string csv = NormsCsv(pool.Table());
  EXPECT_EQ(csv.rfind(kUtf8Bom + std::string("Испытание;Группа;Рука;Показатель;n;P5;P25;P50;P75;"
                                             "P95\r\n"),
                      0),
            0u);
  // 1 .. 22 and 1, 2, 3 and 1: Мужчина 1's second test does not count (R: 1, 3,25, 9,5, 15,75,
  // 20,75).
  EXPECT_NE(csv.find("Линейная;все испытуемые;левая;Попаданий;26;1,0;3,2;9,5;15,8;20,8\r\n"),
            std::string::npos)
      << csv;
  // Below 20 values the percentiles are empty.
  EXPECT_NE(csv.find("Линейная;женщины;правая;Переменная ошибка, мс;3;;;;;\r\n"), std::string::npos)
      << csv;
}

TEST(NormsSubjects, AnExaminersListIsReadByColumnNameAndWhatIsWrongIsNamed) {
  // Saved again by a spreadsheet: no byte-order mark, LF line ends, the columns in its own order
  // and one of the examiner's own.
  const std::string text =
      "Пол;Испытуемый;Тренер;Дата рождения;Группа\n"
      "м;Иван Петров;Сидоров;05.03.1990;Сборная\n"
      "Ж;\" Анна \";;1.2.2001;\n"
      "x;Олег;;31.02.1990;Курсанты\n"
      "ж;Иван Петров;;01.01.1950;второй раз\n"
      ";;;;\n"
      ";Пётр;;29.02.2000;\n"
      ";Ирина;;29.02.2001;\n"
      "м;;;01.01.2000;\n";
  std::vector<ReadProblem> problems;
  const SubjectList list = ReadSubjects(text, "Испытуемые.csv", &problems);
  EXPECT_EQ(Texts(problems),
            (std::vector<std::string>{
                "Испытуемые.csv, строка 1: столбец «Тренер» программе не известен: не читается",
                "Испытуемые.csv, строка 4: дата рождения «31.02.1990» не в виде дд.мм.гггг: "
                "возраст не известен",
                "Испытуемые.csv, строка 4: пол «x» не «м» и не «ж»: пол не известен",
                "Испытуемые.csv, строка 5: «Иван Петров» второй раз: строка пропущена, действует "
                "первая",
                "Испытуемые.csv, строка 8: дата рождения «29.02.2001» не в виде дд.мм.гггг: "
                "возраст не известен",
                "Испытуемые.csv, строка 9: нет имени испытуемого: строка пропущена"}));
  ASSERT_TRUE(list.used);
  EXPECT_EQ(list.by_name.size(), 5u);
  const SubjectEntry* ivan = list.Find("Иван Петров");
  ASSERT_NE(ivan, nullptr);
  EXPECT_EQ(ivan->sex, Sex::kMale);
  EXPECT_EQ(AgeOn(ivan->birth, D(5, 3, 2026)), 36) << "the first row counts";
  EXPECT_EQ(ivan->group, "Сборная");
  const SubjectEntry* anna = list.Find(" Анна ");
  ASSERT_NE(anna, nullptr) << "a name with its outer blanks";
  EXPECT_EQ(list.Find("Анна"), nullptr);
  EXPECT_EQ(anna->sex, Sex::kFemale);
  EXPECT_EQ(AgeOn(anna->birth, D(1, 2, 2026)), 25);
  const SubjectEntry* oleg = list.Find("Олег");
  ASSERT_NE(oleg, nullptr) << "the rest of a row with a problem is used";
  EXPECT_EQ(oleg->sex, Sex::kUnknown);
  EXPECT_FALSE(oleg->birth.Known());
  EXPECT_EQ(oleg->group, "Курсанты");
  EXPECT_TRUE(list.Find("Пётр")->birth.Known());
}

TEST(NormsSubjects, AFileWithoutTheColumnOfNamesIsNotUsed) {
  std::vector<ReadProblem> problems;
  const SubjectList list = ReadSubjects("Имя;Пол\r\nИван;м\r\n", "Испытуемые.csv", &problems);
  EXPECT_FALSE(list.used);
  EXPECT_TRUE(list.by_name.empty());
  EXPECT_EQ(Texts(problems),
            (std::vector<std::string>{
                "Испытуемые.csv, строка 1: столбец «Имя» программе не известен: не читается",
                "Испытуемые.csv, строка 1: нет столбца «Испытуемый»: файл не используется"}));
  problems.clear();
  EXPECT_FALSE(ReadSubjects("", "Испытуемые.csv", &problems).used) << "no file";
  EXPECT_TRUE(problems.empty());
}

TEST(NormsSubjects, ANewListHasEveryNameAndReadsBack) {
  const std::string text = NewSubjectsText({"Иван Петров", " Анна; \"А\" "});
  EXPECT_EQ(text, kUtf8Bom + std::string("Испытуемый;Дата рождения;Пол;Группа;Примечание\r\n"
                                         "Иван Петров;;;;\r\n"
                                         "\" Анна; \"\"А\"\" \";;;;\r\n"));
  std::vector<ReadProblem> problems;
  const SubjectList list = ReadSubjects(text, kSubjectsFile, &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_NE(list.Find(" Анна; \"А\" "), nullptr);
}

TEST(NormsSummary, ARowGivesItsFiguresAndWhetherItIsClean) {
  sample::Test t;
  t.kind = kTestLinear;
  const sample::Files f = sample::Make(t);
  std::vector<ReadProblem> problems;
  const Session s = SessionOfTest(t.kind, f.block, f.presses, f.frames, "", 32, &problems);
  SummaryRow row = MakeSummaryRow(s, ProtocolFileName(s));
  const NormTest n = NormTestOf(row);
  EXPECT_EQ(n.kind, kTestLinear);
  EXPECT_EQ(n.subject, "Тест");
  EXPECT_EQ(n.date.year, 2026);
  EXPECT_TRUE(n.clean);
  for (const Hand hand : {kLeft, kRight}) {
    SCOPED_TRACE(HandText(hand));
    double hits = 0, accurate = 0, answers = 0, variable = 0;
    ASSERT_TRUE(ParseDecimal(row.Get(kColumnHits, hand), &hits));
    ASSERT_TRUE(ParseDecimal(row.Get(kColumnAccurate, hand), &accurate));
    ASSERT_TRUE(ParseDecimal(row.Get(kColumnAnswers, hand), &answers));
    ASSERT_TRUE(ParseDecimal(row.Get(kColumnVariableError, hand), &variable));
    EXPECT_EQ(n.value[hand][0], hits);
    EXPECT_DOUBLE_EQ(n.value[hand][1], 100 * accurate / answers);
    EXPECT_EQ(n.value[hand][4], variable) << "as the summary rounds it";
  }
  // A test whose timing is in doubt is no reference.
  const auto& header = SummaryHeader();
  const std::size_t timing = static_cast<std::size_t>(
      std::find(header.begin(), header.end(), kColumnTiming) - header.begin());
  row.fields[timing] = "уровень 2: возможны неточности";
  EXPECT_FALSE(NormTestOf(row).clean);
}

TEST(NormsSummary, AnInterruptedTestIsNoReference) {
  const auto& header = SummaryHeader();
  const auto at = std::find(header.begin(), header.end(), kColumnInterruptions);
  if (at == header.end()) GTEST_SKIP() << "the summary has no column " << kColumnInterruptions;
  sample::Test t;
  const sample::Files f = sample::Make(t);
  std::vector<ReadProblem> problems;
  const Session s = SessionOfTest(t.kind, f.block, f.presses, f.frames, "", 32, &problems);
  SummaryRow row = MakeSummaryRow(s, ProtocolFileName(s));
  const struct {
    const char* field;
    bool clean;
  } cases[] = {{"", true}, {"0", true}, {"1", false}, {"3", false}, {"?", false}};
  for (const auto& c : cases) {
    row.fields[static_cast<std::size_t>(at - header.begin())] = c.field;
    EXPECT_EQ(NormTestOf(row).clean, c.clean) << "«" << c.field << "»";
  }
}

}  // namespace
}  // namespace tavrik::protocol
