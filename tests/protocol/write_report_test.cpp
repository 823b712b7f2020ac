// The protocol's files as the end of a test writes them: after the block and the record, which
// stay byte for byte as they were; the summary grows by a row a test with its header once, the
// page shows the earlier session, and a protocol that cannot be written costs neither the block
// nor the record, while the examiner is asked about it by the rules of every other file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "codepage/cp1251.h"
#include "protocol/csv.h"
#include "protocol/page.h"
#include "protocol/summary.h"
#include "report/output.h"
#include "report/record.h"
#include "report/report.h"
#include "testkit/fake_services.h"
#include "testkit/folders.h"

namespace tavrik {
namespace {

namespace fs = std::filesystem;
using protocol::kUtf8Bom;
using testkit::ReadBytes;

// Each test starts from a freshly reset session of a linear test by one subject, with the clock,
// questions and error messages held by fake services and every file kept inside a scratch folder.
class ProtocolWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session is reset before the fakes are installed, so the fakes are the services the
    // session ends up with.
    ResetSession(s);
    fakes = testkit::InstallFakes(s);
    // The fixed clock of 11.12.2026 12:16:08 gives the file names "2026-12-11 12-16-08" and the
    // row dates "11.12.2026 12:16:08" that the tests look for.
    fakes->now = LocalTime{2026, 12, 11, 12, 16, 8, 0};
    // The session keeps the name in cp1251. The pages, file names and messages still show "Иван
    // Петров" in UTF-8.
    s.SubjectName = Utf8ToCp1251("Иван Петров");
    s.TestKind = kTestLinear;
    // j = 1, 3, 5, 7, 9 marks five hits on the left, which the summary reports as "Попаданий,
    // левая" = 5.
    for (int j = 1; j <= 10; j += 2) s.LeftResults[2][j] = "1 ";
    // The last-resort folder is also inside the scratch folder, so a failed write never reaches
    // the real home folder.
    io_.fallback_folder = [this] { return dir.str() + "home/"; };
    s.ReportDir = dir.str() + "Отчет/";
    // Only the report folder is made here. WriteReport has to make "Протоколы" itself, and the
    // tests check that it does.
    fs::create_directories(File("Отчет"));
  }
  // u8path keeps the Cyrillic names right where the native path encoding is not UTF-8.
  fs::path File(const char* utf8) const { return dir.path() / fs::u8path(utf8); }

  testkit::ScratchDir dir;
  SessionState s;
  std::shared_ptr<testkit::FakeServices> fakes;
  ReportIo io_ = DefaultReportIo();
};

TEST_F(ProtocolWriteTest, TwoTestsLeaveTheirRecordAsItWasAndTwoSummaryRows) {
  // The first test is written at 12:16:08.
  WriteReport(s, io_);
  // The expected block and frame rows depend on the time, so they are built before the clock moves
  // on.
  const std::string block1 = BuildReportBlock(s, fakes->now);
  const std::string rows1 = BuildFrameRows(s, fakes->now);
  // The second test falls at 12:40:08, 24 minutes later.
  fakes->now.minute = 40;
  WriteReport(s, io_);
  EXPECT_TRUE(fakes->errors.empty()) << (fakes->errors.empty() ? "" : fakes->errors[0]);
  EXPECT_TRUE(fakes->asked.empty());
  // The second block is appended after the first, and the first stays unchanged byte for byte.
  EXPECT_EQ(ReadBytes(File("Отчет/Линейная.txt")), block1 + BuildReportBlock(s, fakes->now));
  // The BOM and header appear once, at the top, followed by each test's rows in order.
  EXPECT_EQ(ReadBytes(File("Отчет/Линейная-кадры.csv")),
            kUtf8Bom + FrameRecordHeader() + rows1 + BuildFrameRows(s, fakes->now));

  const std::string summary = ReadBytes(File("Отчет/Сводка.csv"));
  // rfind(x, 0) == 0 holds only when the file starts with x.
  EXPECT_EQ(summary.rfind(kUtf8Bom + protocol::SummaryHeaderText(), 0), 0u) << "header first";
  std::vector<protocol::ReadProblem> problems;
  const auto rows = protocol::ReadSummary(summary, "Сводка.csv", &problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(rows.size(), 2u) << "a row a test, the header once";
  EXPECT_EQ(rows[0].Get("Попаданий, левая"), "5");
  EXPECT_EQ(rows[1].Get("Дата и время"), "11.12.2026 12:40:08");

  const std::string page =
      ReadBytes(File("Отчет/Протоколы/Линейная 2026-12-11 12-40-08 Иван Петров.html"));
  EXPECT_NE(page.find("Иван Петров"), std::string::npos);
  // The newer page lists the earlier session in a cell of class "l".
  EXPECT_NE(page.find("<td class=\"l\">11.12.2026 12:16:08</td>"), std::string::npos)
      << "the earlier session";
  EXPECT_TRUE(fs::exists(File("Отчет/Протоколы/Линейная 2026-12-11 12-16-08 Иван Петров.html")));
  const std::string index = ReadBytes(File("Отчет/Протоколы.html"));
  // The newer test's date comes before the older one's in the index.
  EXPECT_LT(index.find("11.12.2026 12:40:08"), index.find("11.12.2026 12:16:08")) << "newest first";
}

TEST_F(ProtocolWriteTest, TheListOfSubjectsIsReadAndNeverWritten) {
  WriteReport(s, io_);
  // WriteReport only reads the list; it never creates one.
  EXPECT_FALSE(fs::exists(File("Отчет/Испытуемые.csv"))) << "only tavrik-protocol makes the list";
  EXPECT_TRUE(fs::exists(File("Отчет/Нормы.html")));
  EXPECT_EQ(ReadBytes(File("Отчет/Нормы.csv")).rfind(kUtf8Bom + std::string("Испытание;"), 0), 0u);
  // The examiner's list, as a spreadsheet saved it: the page's header shows what it says.
  const std::string list =
      "Испытуемый;Пол;Дата рождения;Группа\nИван Петров;м;11.12.1996;Курсанты\n";
  testkit::WriteBytes(File("Отчет/Испытуемые.csv"), list);
  fakes->now.minute = 40;
  WriteReport(s, io_);
  EXPECT_TRUE(fakes->errors.empty()) << (fakes->errors.empty() ? "" : fakes->errors[0]);
  const std::string page =
      ReadBytes(File("Отчет/Протоколы/Линейная 2026-12-11 12-40-08 Иван Петров.html"));
  // 11.12.1996 to 11.12.2026 is exactly 30 years, so the age counts as reached on the birthday
  // itself. "м" is shown as "мужской".
  EXPECT_NE(page.find("<span>Возраст: <b>30 лет</b></span><span>Пол: <b>мужской</b></span>"
                      "<span>Группа: <b>Курсанты</b></span>"),
            std::string::npos)
      << "30 on the birthday itself";
  // Twenty tests by others are needed. The same subject's test at 12:16 is not counted, so the
  // page says 0 now and 20 more are needed.
  EXPECT_NE(page.find("когда их наберется 20: сейчас 0, нужно ещё 20"), std::string::npos)
      << "the subject's own earlier test is no reference";
  // The examiner's file is left exactly as it was saved.
  EXPECT_EQ(ReadBytes(File("Отчет/Испытуемые.csv")), list);
}

TEST_F(ProtocolWriteTest, AProtocolThatCannotBeWrittenCostsNeitherBlockNorRecord) {
  // A file where the protocols' folder belongs: no protocol can go there.
  std::ofstream(File("Отчет/Протоколы"), std::ios::binary) << "x";
  WriteReport(s, io_);
  // The block and both records are still written in full, even though the page failed.
  EXPECT_EQ(ReadBytes(File("Отчет/Линейная.txt")), BuildReportBlock(s, fakes->now));
  EXPECT_EQ(ReadBytes(File("Отчет/Линейная.csv")),
            kUtf8Bom + PressRecordHeader() + BuildPressRows(s, fakes->now));
  EXPECT_EQ(ReadBytes(File("Отчет/Линейная-кадры.csv")),
            kUtf8Bom + FrameRecordHeader() + BuildFrameRows(s, fakes->now));
  EXPECT_TRUE(fs::exists(File("Отчет/Сводка.csv")));
  EXPECT_TRUE(fs::exists(File("Отчет/Протоколы.html")));
  // Exactly one question is asked, and it is about the page alone. It names the page by its path
  // under the report folder and leaves out the files that were written.
  ASSERT_EQ(fakes->asked.size(), 1u);
  EXPECT_EQ(fakes->asked[0].rfind("Не удалось записать", 0), 0u) << fakes->asked[0];
  EXPECT_NE(fakes->asked[0].find("Протоколы/Линейная 2026-12-11 12-16-08 Иван Петров.html"),
            std::string::npos)
      << fakes->asked[0];
  EXPECT_EQ(fakes->asked[0].find("Линейная.txt"), std::string::npos) << fakes->asked[0];
}

TEST_F(ProtocolWriteTest, AnInterruptedTestIsNamedInItsRecordItsPageTheSummaryAndTheIndex) {
  // The first test has no interruptions, so no interruption record is made.
  WriteReport(s, io_);  // a test without one makes no file of them
  EXPECT_FALSE(fs::exists(File("Отчет/Линейная-прерывания.csv")));

  fakes->now.minute = 40;
  using K = KeyboardLoss;
  // Each entry is a level, a kind, three counts, and a start and an end in nanoseconds. An end of
  // -1 means the interruption has no end, which leaves the last field of its row empty.
  s.Interruptions = {{2, K::kFocusLost, 4, 300, 3, 1'000'000'000, 3'460'000'000},
                     {2, K::kMinimised, 1, 20, 0, 5'000'000'000, 6'000'000'000},
                     {3, K::kHidden, 7, 10, 1, 7'000'000'000, -1}};
  WriteReport(s, io_);
  // The index restarts on each level (2: 1 and 2; 3: 1). The duration is in seconds with one
  // decimal and a comma. For example, 3'460'000'000 − 1'000'000'000 ns = 2.46 s, shown as "2,5";
  // 5e9 to 6e9 ns is shown as "1,0". The rows end with CRLF.
  EXPECT_EQ(ReadBytes(File("Отчет/Линейная-прерывания.csv")),
            kUtf8Bom + InterruptionRecordHeader() +
                "Иван Петров;11.12.2026 12:40:08;2;1;окно потеряло клавиатуру;4;300;3;2,5\r\n"
                "Иван Петров;11.12.2026 12:40:08;2;2;окно свёрнуто;1;20;0;1,0\r\n"
                "Иван Петров;11.12.2026 12:40:08;3;1;окно скрыто;7;10;1;\r\n");
  const std::string page =
      ReadBytes(File("Отчет/Протоколы/Линейная 2026-12-11 12-40-08 Иван Петров.html"));
  // The page groups interruptions by level and gives a duration only where one is known.
  EXPECT_NE(page.find("Уровень 2 прерван 2 раза (окно потеряло клавиатуру на 2,5 с; окно свёрнуто "
                      "на 1,0 с) и пройден заново. Уровень 3 прерван 1 раз (окно скрыто) и "
                      "пройден заново."),
            std::string::npos);
  std::vector<protocol::ReadProblem> problems;
  const auto rows =
      protocol::ReadSummary(ReadBytes(File("Отчет/Сводка.csv")), "Сводка.csv", &problems);
  ASSERT_EQ(rows.size(), 2u);
  // The first test's row says 0 and the second's says 3, one for each entry in s.Interruptions.
  EXPECT_EQ(rows[0].Get(protocol::kColumnInterruptions), "0");
  EXPECT_EQ(rows[1].Get(protocol::kColumnInterruptions), "3");
  EXPECT_NE(ReadBytes(File("Отчет/Протоколы.html")).find("в порядке; прерываний: 3"),
            std::string::npos);
}

// Numbers ending in 1 (other than 11) take "раз", those ending in 2–4 (other than 12–14) take
// "раза", and the rest take "раз". For example, 21 gives "раз" and 22 gives "раза".
TEST(InterruptionTimes, RussianNumberForms) {
  // The count of a level's interruptions as the page words it.
  SessionState s;
  s.SubjectName = "x";
  for (const auto& [n, words] : std::vector<std::pair<int, const char*>>{{1, "1 раз "},
                                                                         {2, "2 раза "},
                                                                         {4, "4 раза "},
                                                                         {5, "5 раз "},
                                                                         {11, "11 раз "},
                                                                         {12, "12 раз "},
                                                                         {21, "21 раз "},
                                                                         {22, "22 раза "}}) {
    protocol::Session session;
    session.test_kind = kTestLinear;
    // n interruptions are all placed on level 1, each with its own number i + 1.
    for (int i = 0; i < n; ++i) session.interruptions.push_back({"x", "", 1, i + 1});
    // The page is made straight from a protocol::Session, with no file written.
    const std::string page = protocol::RenderProtocol(session, {});
    EXPECT_NE(page.find(std::string("Уровень 1 прерван ") + words), std::string::npos) << n;
  }
}

TEST_F(ProtocolWriteTest, ASummaryWithoutTheLaterColumnsIsLaidOutAnewBeforeTheNextRow) {
  // The file an earlier version wrote: today's columns but the interruptions.
  std::vector<std::string> earlier = protocol::SummaryHeader();
  ASSERT_EQ(earlier.back(), protocol::kColumnInterruptions);
  earlier.pop_back();
  WriteReport(s, io_);
  const std::string today = ReadBytes(File("Отчет/Сводка.csv"));
  std::string old_file = kUtf8Bom + protocol::CsvRowText(earlier);
  // The row written just now, less its last field.
  const std::string row = today.substr(today.find("\r\n") + 2);
  // Cutting at the last ';' drops the row's interruptions value and leaves the row as it would
  // have been without that column.
  old_file += row.substr(0, row.rfind(';')) + "\r\n";
  ASSERT_TRUE(testkit::WriteBytes(File("Отчет/Сводка.csv").u8string(), old_file));

  fakes->now.minute = 40;
  // Before appending, this write lays the whole file out anew in today's columns.
  WriteReport(s, io_);
  const std::string summary = ReadBytes(File("Отчет/Сводка.csv"));
  // The old row gets back the ";0" it lost, so the start of the file matches today's first write
  // byte for byte.
  EXPECT_EQ(summary.substr(0, today.size()), today) << "the earlier row laid out anew, with 0";
  std::vector<protocol::ReadProblem> problems;
  const auto rows = protocol::ReadSummary(summary, "Сводка.csv", &problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Get(protocol::kColumnWhen), "11.12.2026 12:40:08");
  // The earlier file is read as it is too, with no interruption on record.
  const auto old_rows = protocol::ReadSummary(old_file, "Сводка.csv", &problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(old_rows.size(), 1u);
  EXPECT_EQ(old_rows[0].Get(protocol::kColumnInterruptions), "0");
}

}  // namespace
}  // namespace tavrik
