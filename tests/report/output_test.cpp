// Saving a finished test's files: every failure of the append, its rollback and its lock with
// what the examiner is told, another try and a file of its own, the last resorts, and many
// writers appending to the same files at once.
#include "report/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "report/report_file.h"
#include "testkit/fake_services.h"
#include "testkit/folders.h"

namespace tavrik {
namespace {

namespace fs = std::filesystem;
using testkit::ReadBytes;
using testkit::WriteBytes;

// Reports whether part occurs anywhere in text.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The header the record part writes: a UTF-8 BOM, two columns and CRLF.
const char kHeader[] = "\xEF\xBB\xBFИспытуемый;Уровень\r\n";
const char kRows[] = "Тест;1\r\nТест;2\r\nТест;3\r\n";
// A record already holding one earlier row under the same header.
const char kEarlier[] = "\xEF\xBB\xBFИспытуемый;Уровень\r\nРанее;1\r\n";
const LocalTime kWhen{2026, 12, 11, 12, 16, 8, 0};
// The name of the file of its own that a failed part goes to, at kWhen on the first attempt.
const char kSeparate[] = "Линейная 2026-12-11 12-16-08.csv";

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fakes hold the examiner's answers, the questions asked and the messages shown.
    fakes = testkit::InstallFakes(s);
    io.fallback_folder = [this] { return dir.str() + "home/"; };
    // Text meant for standard error is collected here, so the tests can see what would have been
    // printed.
    io.error_stream = [this](const std::string& text) { streamed += text; };
    io.error_stream_reaches = [] { return true; };
  }
  std::string Path(const char* name = "Линейная.csv") const { return dir.str() + name; }
  // This saves one part with the header and three rows to path, or to the record file by default,
  // and returns what the examiner is finally told.
  std::string Save(const std::string& path = "") {
    part.path = path.empty() ? Path() : path;
    part.header = kHeader;
    part.data = kRows;
    part.label = "Запись времени:";
    return SaveOutputs({part}, "Тест", kWhen, s.services, io);
  }

  testkit::ScratchDir dir;
  SessionState s;
  std::shared_ptr<testkit::FakeServices> fakes;
  ReportIo io = DefaultReportIo();
  OutputPart part;
  std::string streamed;
};

TEST(SeparateFileName, TheTestsDateAndTimeBeforeTheExtension) {
  struct Case {
    const char* name;
    int attempt;
    const char* separate;
  } cases[] = {
      {"Линейная.csv", 1, "Линейная 2026-12-11 12-16-08.csv"},
      {"Линейная-кадры.csv", 1, "Линейная-кадры 2026-12-11 12-16-08.csv"},
      {"ВСПЫШКА.TXT", 3, "ВСПЫШКА 2026-12-11 12-16-08 (3).TXT"},
      {"без расширения", 1, "без расширения 2026-12-11 12-16-08"},
  };
  // The date and time go between the stem and the extension. An attempt above 1 adds " (n)". The
  // extension's case is kept, and a name without an extension gets nothing after the time.
  for (const Case& c : cases) EXPECT_EQ(SeparateFileName(c.name, kWhen, c.attempt), c.separate);
}

// Each way the append, its rollback or its lock can fail: what the file holds afterwards, whether
// the examiner is asked to try again, and what the messages say. The examiner's answer is always
// "save separately", so every case ends with the rows whole in a file of their own.
TEST_F(OutputTest, EachFailureOfTheAppendTheRollbackAndTheLock) {
  // The failures are made in the calls on the file itself; the file of its own beside it is
  // written by the real calls.
  using Own = std::function<bool(int fd)>;
  // Each case gives a failure to install and the expected file contents afterwards, whether a
  // question was asked, and a text the question or message must contain.
  struct Case {
    const char* what;
    bool file_there;
    std::function<void(ReportIo&, const std::string& path, const Own& own)> fail;
    const char* file_after;  // nullptr: no file
    bool asked;              // may be tried again in its file
    const char* told;        // in the question, or else in the last message
  };
  // The generic lambda fits any of the calls it replaces. It sets errno and returns -1.
  const auto fail_with = [](int error) {
    return [error](auto...) {
      errno = error;
      return -1;
    };
  };
  // Writes half of what it is given, then fails.
  const auto half_then_eio = [](ReportIo& x, const std::string&, const Own& own) {
    // Writes to descriptors outside the set go through unchanged, so only the file itself is torn.
    x.write = [own](int fd, const void* data, std::size_t size) -> ssize_t {
      if (!own(fd)) return report_file::Write(fd, data, size);
      report_file::Write(fd, data, size / 2);
      errno = EIO;
      return -1;
    };
  };
  const std::string earlier = kEarlier;
  const std::string whole = earlier + kRows;
  // The examiner is asked again only where the file is back to its earlier bytes, or where a file
  // this call made is left empty.
  const Case cases[] = {
      {"the lock not had within the wait", true,
       [&](ReportIo& x, const std::string&, const Own&) { x.lock = fail_with(ETIMEDOUT); },
       kEarlier, true, "Линейная.csv: файл занят другой станцией дольше 10 с"},
      {"the lock refused", true,
       [&](ReportIo& x, const std::string&, const Own&) { x.lock = fail_with(ENOLCK); }, kEarlier,
       true, std::strerror(ENOLCK)},
      {"a write fails and the cut back fails too", true,
       [&](ReportIo& x, const std::string& p, const Own& own) {
         half_then_eio(x, p, own);
         // Half the rows stay in the file because it cannot be cut back. That rules out a retry,
         // so the message explains it instead.
         x.truncate_open = fail_with(EROFS);
       },
       nullptr, false, "файл не удалось вернуть к прежнему виду"},
      {"the sync fails, the cut back works", true,
       [&](ReportIo& x, const std::string&, const Own& own) {
         // The rows reach the file but are not synced. The cut back removes them.
         x.fsync = [own](int fd) {
           if (!own(fd)) return report_file::Sync(fd);
           errno = EIO;
           return -1;
         };
       },
       kEarlier, true, std::strerror(EIO)},
      {"a file this call made cannot be removed again", false,
       [&](ReportIo& x, const std::string& p, const Own& own) {
         // With no earlier file, the failed part leaves an empty file that cannot be removed.
         // Since it has no rows, a retry is still offered.
         half_then_eio(x, p, own);
         x.remove = fail_with(EBUSY);
       },
       "", true, std::strerror(EIO)},
      {"the close fails, the bytes are cut off again", true,
       [&](ReportIo& x, const std::string&, const Own& own) {
         // Only the first close on the file itself fails. The counter sits behind a shared_ptr so
         // that every copy of the std::function counts together.
         x.close = [own, closes = std::make_shared<int>(0)](int fd) {
           const bool mine = own(fd);
           report_file::Close(fd);
           if (!mine || (*closes)++ > 0) return 0;
           errno = EIO;
           return -1;
         };
       },
       kEarlier, true, std::strerror(EIO)},
      {"the close fails and another station appended since", true,
       [&](ReportIo& x, const std::string& p, const Own& own) {
         // Another station's row is appended between the write and the failed close. Cutting back
         // would now lose that row, so the bytes are left in place and no retry is offered.
         x.close = [p, own, closes = std::make_shared<int>(0)](int fd) {
           const bool mine = own(fd);
           report_file::Close(fd);
           if (!mine || (*closes)++ > 0) return 0;
           std::ofstream(fs::u8path(p), std::ios::binary | std::ios::app) << "Другая;1\r\n";
           errno = EIO;
           return -1;
         };
       },
       nullptr, false, "после этой записи в него уже писала другая станция"},
      {"the unlock fails: the close lets go all the same", true,
       [&](ReportIo& x, const std::string&, const Own&) { x.unlock = fail_with(EBADF); }, nullptr,
       false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder, so a file of its own from an earlier case cannot take
    // the name.
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    if (c.file_there) WriteBytes(fs::u8path(Path()), earlier);
    fakes->asked.clear();
    fakes->errors.clear();
    // io is restored after each case, so one case's failures do not carry over.
    ReportIo saved = io;
    // The descriptors open on the file itself.
    auto own_fds = std::make_shared<std::set<int>>();
    // The case installs its failures first, and the wrappers below then wrap them. The close
    // wrapper erases a descriptor only after the case's close has run, so own(fd) still holds
    // inside that close.
    c.fail(io, Path(), [own_fds](int fd) { return own_fds->count(fd) > 0; });
    io.open_for_append = [own_fds, open = io.open_for_append](const std::string& path,
                                                              bool* existed, std::int64_t* size) {
      const int fd = open(path, existed, size);
      if (fd >= 0) own_fds->insert(fd);
      return fd;
    };
    io.close = [own_fds, close = io.close](int fd) {
      const int result = close(fd);
      own_fds->erase(fd);
      return result;
    };
    const std::string message = Save();
    io = saved;

    const std::string after = ReadBytes(fs::u8path(Path()));
    // A case with nothing told is a plain success: the rows are appended once and nobody is asked
    // anything.
    if (!c.told) {
      EXPECT_EQ(after, whole);
      EXPECT_TRUE(message.empty()) << message;
      EXPECT_TRUE(fakes->asked.empty());
      continue;
    }
    if (c.file_after) {
      EXPECT_EQ(after, c.file_after) << "the file as it was";
    } else {
      EXPECT_NE(after, earlier) << "left with bytes that could not be cut off";
    }
    EXPECT_EQ(fakes->asked.size(), c.asked ? 1u : 0u);
    const std::string told = c.asked ? fakes->asked[0] : message;
    EXPECT_TRUE(Has(told, c.told)) << told;
    // In every failing case the rows end up whole, with their header, in the file of their own.
    EXPECT_TRUE(Has(message, "Сохранено отдельно:\n- " + Path(kSeparate))) << message;
    EXPECT_EQ(ReadBytes(fs::u8path(Path(kSeparate))), std::string(kHeader) + kRows);
    // Nothing goes to standard error, because a file took the rows.
    EXPECT_TRUE(streamed.empty()) << streamed;
  }
}

TEST_F(OutputTest, RetryWritesExactlyWhatFailedOnce) {
  WriteBytes(fs::u8path(Path()), kEarlier);
  // The record file is held by a spreadsheet for its first two opens: the examiner closes it and
  // tries again twice.
  auto opens = std::make_shared<int>(0);
  // The first two opens of the record fail with EBUSY. The third goes to the real call.
  const std::string held = Path();
  io.open_for_append = [opens, held](const std::string& path, bool* existed, std::int64_t* size) {
    if (path == held && (*opens)++ < 2) {
      errno = EBUSY;
      return -1;
    }
    return report_file::OpenForAppend(path, existed, size);
  };
  // Two retries, matching the two failed opens. The third attempt succeeds.
  fakes->choices = {SaveChoice::kRetry, SaveChoice::kRetry};
  // The block part has no header. It is written first and succeeds, so it must not be written
  // again on a retry.
  OutputPart other{Path("Линейная.txt"), "", "блок\r\n", false, "Результаты:", "блок"};
  part = {Path(), kHeader, kRows, false, "Запись:", ""};
  const std::string message = SaveOutputs({other, part}, "Тест", kWhen, s.services, io);

  EXPECT_TRUE(message.empty()) << message;
  // The question comes once after the first failure and once after the first retry.
  ASSERT_EQ(fakes->asked.size(), 2u);
  EXPECT_TRUE(Has(fakes->asked[0],
                  "Не удалось записать результаты испытуемого «Тест» "
                  "(11.12.2026 12:16:08):\n- " +
                      Path() + ": файл открыт в другой программе"))
      << fakes->asked[0];
  EXPECT_FALSE(Has(fakes->asked[0], "Линейная.txt")) << "only what failed";
  EXPECT_EQ(ReadBytes(fs::u8path(Path("Линейная.txt"))), "блок\r\n");
  // The rows are appended exactly once, after the earlier ones.
  EXPECT_EQ(ReadBytes(fs::u8path(Path())), std::string(kEarlier) + kRows);
  EXPECT_FALSE(fs::exists(fs::u8path(Path(kSeparate))));
}

TEST_F(OutputTest, SavedSeparatelyUnderTheNextFreeName) {
  // The first separate name is already taken by a test from the same second.
  WriteBytes(fs::u8path(Path(kSeparate)), "an earlier test of the same second");
  io.open_for_append = [](auto...) {
    errno = EBUSY;
    return -1;
  };
  // The one retry fails as well. Once the answers run out, the examiner is asked a second time and
  // the rows are saved apart.
  fakes->choices = {SaveChoice::kRetry};  // still held: asked again, then saved apart
  const std::string message = Save();
  EXPECT_EQ(fakes->asked.size(), 2u);
  // The next free name adds " (2)", and the file that was already there is left untouched.
  const std::string second = Path("Линейная 2026-12-11 12-16-08 (2).csv");
  EXPECT_EQ(ReadBytes(fs::u8path(second)), std::string(kHeader) + kRows);
  EXPECT_EQ(ReadBytes(fs::u8path(Path(kSeparate))), "an earlier test of the same second");
  EXPECT_TRUE(Has(message, "- " + second + " (вместо " + Path() + ": файл открыт")) << message;
}

TEST_F(OutputTest, AFolderThatCannotBeWrittenSendsThePartsToTheFallbackFolder) {
  // "plain" is a file, so the folder beneath it can never be created.
  WriteBytes(dir.path() / "plain", "x");
  const std::string message = Save(dir.str() + "plain/Отчет/Линейная.csv");
  ASSERT_EQ(fakes->asked.size(), 1u);
  EXPECT_TRUE(Has(fakes->asked[0], "не удалось создать папку " + dir.str() + "plain/Отчет/"))
      << fakes->asked[0];
  // The part goes to the last-resort folder under its separate name.
  const std::string saved = dir.str() + "home/" + kSeparate;
  EXPECT_EQ(ReadBytes(fs::u8path(saved)), std::string(kHeader) + kRows);
  EXPECT_TRUE(Has(message, "Сохранено отдельно:\n- " + saved)) << message;
}

TEST_F(OutputTest, WhatNoPlaceTakesIsShownAndGoesToStandardErrorOnlyWhereItReaches) {
  for (const bool reaches : {true, false}) {
    SCOPED_TRACE(reaches ? "standard error reaches somebody" : "standard error goes nowhere");
    streamed.clear();
    // Every write fails with ENOSPC, including those to the separate and last-resort files.
    io.write = [](auto...) -> ssize_t {
      errno = ENOSPC;
      return -1;
    };
    io.error_stream_reaches = [reaches] { return reaches; };
    // The last field is the text the examiner is shown to copy out by hand.
    OutputPart block{
        Path("Линейная.txt"), "", "cp1251 bytes", false, "Результаты:", "Испытуемый: Тест\r\n"};
    const std::string message = SaveOutputs({block}, "Тест", kWhen, s.services, io);
    EXPECT_TRUE(Has(message, "Не удалось записать нигде")) << message;
    EXPECT_TRUE(Has(message, "диск заполнен")) << message;
    EXPECT_TRUE(Has(message, "Перепишите их отсюда:\n\nИспытуемый: Тест\r\n")) << message;
    EXPECT_EQ(Has(message, "стандартный поток ошибок"), reaches) << message;
    // The part's label, a newline and the text go to standard error only when it reaches someone.
    EXPECT_EQ(streamed, reaches ? "Результаты:\nИспытуемый: Тест\r\n" : "");
    // Files created by the failed attempts are removed again, leaving only folders.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      EXPECT_FALSE(entry.is_regular_file()) << "left behind: " << entry.path();
    }
  }
}

TEST_F(OutputTest, AReplacedFileIsWholeOldOrWholeNew) {
  const fs::path file = fs::u8path(Path("Протоколы.html"));
  WriteBytes(file, "old");
  WriteFailure failure;
  // The page is replaced whole.
  ASSERT_TRUE(ReplaceWhole(Path("Протоколы.html"), "new page", io, &failure));
  EXPECT_EQ(ReadBytes(file), "new page");

  // When the sync fails, the replacement is abandoned. The old page stays, and the failure's errno
  // is reported.
  io.fsync = [](auto...) {
    errno = EIO;
    return -1;
  };
  EXPECT_FALSE(ReplaceWhole(Path("Протоколы.html"), "newer", io, &failure));
  EXPECT_EQ(failure.error, EIO);
  EXPECT_EQ(ReadBytes(file), "new page");
  // The folder holds only the page itself, with no leftover temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no temporary file left";
}

#ifndef _WIN32
// The text of block `j` of writer `i`: several rows of a length of its own, each naming the block,
// so that a torn, doubled or interleaved block shows.
std::string StressBlock(int i, int j) {
  // Rows = 1 + (7i + 3j) % 12, which runs from 1 to 12. For example, i = 1 and j = 2 gives 1 + 13
  // % 12 = 2 rows. The x padding has length (i + j + r) % 40.
  std::string block;
  const int rows = 1 + (i * 7 + j * 3) % 12;
  for (int r = 0; r < rows; ++r) {
    block += "P" + std::to_string(i) + "-" + std::to_string(j) + ";" + std::to_string(r) + ";" +
             std::string(static_cast<std::size_t>((i + j + r) % 40), 'x') + "\r\n";
  }
  return block;
}

// The blocks of a file after its header, each as "i-j", in order; fails on any row that does not
// continue the block it is in or start a new one at row 0.
std::vector<std::string> BlocksOf(const std::string& rows, const char* what) {
  // Each block is named by the text between "P" and the first ';'. The whole expected block is
  // rebuilt from that name and compared, and the reading then jumps past the block's length.
  std::vector<std::string> blocks;
  std::size_t at = 0;
  while (at < rows.size()) {
    const std::size_t semi = rows.find(';', at);
    const std::size_t dash = rows.find('-', at);
    EXPECT_EQ(rows.compare(at, 1, "P"), 0) << what << ": a row that is no row at " << at;
    // Without a ';' or '-' no name can be read, so the reading stops.
    if (semi == std::string::npos || dash == std::string::npos) break;
    const std::string id = rows.substr(at + 1, semi - at - 1);
    const int i = std::stoi(id.substr(0, id.find('-'))), j = std::stoi(id.substr(id.find('-') + 1));
    const std::string expected = StressBlock(i, j);
    EXPECT_EQ(rows.compare(at, expected.size(), expected), 0)
        << what << ": block " << id << " not whole at " << at;
    blocks.push_back(id);
    at += expected.size();
  }
  return blocks;
}

// Eight processes append fifty blocks each to the same report and record files, with one write
// in eight failing halfway and one sync in eight failing: every block that was said to be written
// is there whole and once, no other is, and the record file has its header once, at the top.
// A file written before a column was added: laid out anew, the rows after it, in the same locked
// write; whatever fails, the file is left exactly as it was.
std::string AddColumn(std::string_view current) {
  // Only a file that starts with today's old header is rewritten. Any other file gets "", which
  // leaves it as it is.
  const std::string earlier = kHeader;
  if (current.substr(0, earlier.size()) != earlier) return "";
  std::string whole = "\xEF\xBB\xBFИспытуемый;Уровень;Новое\r\n";
  for (std::size_t at = earlier.size(); at < current.size();) {
    const std::size_t end = current.find("\r\n", at);
    // Each row gets ";0" for the new column. For example, "Ранее;1\r\n" becomes "Ранее;1;0\r\n".
    whole += std::string(current.substr(at, end - at)) + ";0\r\n";
    at = end + 2;
  }
  return whole;
}

TEST_F(OutputTest, AFileOfAnEarlierLayoutIsLaidOutAnewUnderTheLockOrLeftAsItWas) {
  const std::string old_file = std::string(kHeader) + "Ранее;1\r\n";
  const std::string row = "Тест;1;0\r\n";
  const std::string upgraded = "\xEF\xBB\xBFИспытуемый;Уровень;Новое\r\nРанее;1;0\r\n" + row;
  struct Case {
    const char* what;
    std::string before;
    std::function<void(ReportIo&)> fail;
    std::string after;
  };
  const auto failing = [](int error) {
    return [error](auto...) {
      errno = error;
      return -1;
    };
  };
  // A file that already has the new layout gets the row appended. In every failure case the file
  // is left as it was before.
  const Case cases[] = {
      {"laid out anew", old_file, nullptr, upgraded},
      {"already of today's layout", upgraded, nullptr, upgraded + row},
      {"the file cannot be read", old_file,
       [](ReportIo& x) {
         x.read_file = [](const std::string&, std::string*) {
           errno = EIO;
           return false;
         };
       },
       old_file},
      {"the file cannot be emptied", old_file,
       [&](ReportIo& x) { x.truncate_open = failing(EROFS); }, old_file},
      {"the write fails halfway", old_file,
       [](ReportIo& x) {
         // The new content fails halfway; putting the old one back works.
         x.write = [calls = 0](int fd, const void* data, std::size_t size) mutable -> ssize_t {
           // Only the first write, of the new content, fails halfway. Later writes, which put the
           // old content back, go through.
           if (++calls > 1) return report_file::Write(fd, data, size);
           report_file::Write(fd, data, size / 2);
           errno = EIO;
           return -1;
         };
       },
       old_file},
      {"the sync fails", old_file,
       [](ReportIo& x) {
         // Only the first sync fails.
         int calls = 0;
         x.fsync = [calls](int fd) mutable {
           if (++calls > 1) return report_file::Sync(fd);
           errno = EIO;
           return -1;
         };
       },
       old_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("Сводка.csv");
    ASSERT_TRUE(WriteBytes(path, c.before));
    ReportIo x = DefaultReportIo();
    bool locked = false, read_under_lock = false;
    // The flag follows whether the lock is held, so the read can be checked against it.
    x.lock = [&locked](int fd, int timeout_ms, std::int64_t* end) {
      const int r = report_file::Lock(fd, timeout_ms, end);
      locked = r == 0;
      return r;
    };
    x.unlock = [&locked](int fd) {
      locked = false;
      return report_file::Unlock(fd);
    };
    const auto read = x.read_file;
    // The read of the old file must happen under the lock. Otherwise another station's row could
    // land between the read and the rewrite.
    x.read_file = [&, read](const std::string& p, std::string* text) {
      read_under_lock = locked;
      return read(p, text);
    };
    if (c.fail) c.fail(x);
    WriteFailure failure;
    // AddColumn decides whether the file is laid out anew before the row is appended.
    const bool written = AppendWhole(path, kHeader, row, x, &failure, AddColumn);
    EXPECT_EQ(ReadBytes(path), c.after);
    // The call reports success only when the file changed.
    EXPECT_EQ(written, c.after != c.before);
    // In every case the file is left undamaged.
    EXPECT_FALSE(failure.damaged);
    if (!c.fail) {
      EXPECT_TRUE(read_under_lock) << "another station's row could fall in between";
    }
  }
}

TEST_F(OutputTest, EightWritersAtOnceLeaveOnlyWholeBlocks) {
  constexpr int kWriters = 8, kBlocks = 50;
  const std::string report = Path("Линейная.txt"), record = Path();
  std::vector<pid_t> children;
  // Each child process writes on its own and then leaves; only the parent checks the results.
  for (int i = 0; i < kWriters; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid > 0) {
      children.push_back(pid);
      continue;
    }
    // Each writer has its own fixed seed, so its failures repeat from run to run.
    std::mt19937 random(static_cast<unsigned>(1000 + i));
    ReportIo x = DefaultReportIo();
    // One write in eight writes half of its data and then fails.
    x.write = [&random](int fd, const void* data, std::size_t size) -> ssize_t {
      if (random() % 8 == 0) {
        report_file::Write(fd, data, size / 2);
        errno = EIO;
        return -1;
      }
      return report_file::Write(fd, data, size);
    };
    x.fsync = [&random](int fd) {
      if (random() % 8 == 0) {
        errno = EIO;
        return -1;
      }
      return report_file::Sync(fd);
    };
    std::string written;
    for (int j = 0; j < kBlocks; ++j) {
      WriteFailure failure;
      const std::string block = StressBlock(i, j);
      // The report has no header. The record gets its header only when the file is new.
      const bool in_report = AppendWhole(report, "", block, x, &failure);
      const bool in_record = AppendWhole(record, kHeader, block, x, &failure);
      // Each block adds two characters: '1' or '0' for whether the report append and the record
      // append succeeded.
      written += std::to_string(in_report) + std::to_string(in_record);
    }
    // The child leaves through _exit, which runs no atexit handlers and does no test teardown of
    // the parent's copy.
    WriteBytes(dir.path() / ("writer" + std::to_string(i)), written);
    ::_exit(0);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer ended with " << status;
  }

  std::set<std::string> in_report, in_record;
  for (int i = 0; i < kWriters; ++i) {
    const std::string written = ReadBytes(dir.path() / ("writer" + std::to_string(i)));
    // Two characters per block, as written above.
    ASSERT_EQ(written.size(), 2u * kBlocks);
    for (int j = 0; j < kBlocks; ++j) {
      const std::string id = std::to_string(i) + "-" + std::to_string(j);
      if (written[2 * j] == '1') in_report.insert(id);
      if (written[2 * j + 1] == '1') in_record.insert(id);
    }
  }
  // More than half the appends succeed, but not all of them, which shows the injected failures
  // were hit.
  EXPECT_GT(in_report.size(), kWriters * kBlocks / 2u);
  EXPECT_LT(in_report.size(), kWriters * kBlocks * 1u) << "the failures were injected";

  const std::vector<std::string> report_blocks = BlocksOf(ReadBytes(fs::u8path(report)), "report");
  const std::string record_bytes = ReadBytes(fs::u8path(record));
  // The header appears exactly once, at the top. Rows follow from there.
  ASSERT_EQ(record_bytes.compare(0, std::strlen(kHeader), kHeader), 0) << "the header first";
  const std::vector<std::string> record_blocks =
      BlocksOf(record_bytes.substr(std::strlen(kHeader)), "record");
  for (const auto& [blocks, said] :
       {std::pair{&report_blocks, &in_report}, std::pair{&record_blocks, &in_record}}) {
    // The blocks in the file must be exactly those reported as written. Equal counts also rule out
    // a block written twice.
    EXPECT_EQ(std::set<std::string>(blocks->begin(), blocks->end()), *said);
    EXPECT_EQ(blocks->size(), said->size()) << "a block written twice";
  }
}
#endif

}  // namespace
}  // namespace tavrik
