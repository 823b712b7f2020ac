// Writing the per-test report files.
#include "report/report.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "codepage/cp1251.h"
#include "filenames/path_lookup.h"
#include "protocol/csv.h"
#include "protocol/protocol.h"
#include "protocol/records.h"
#include "protocol/subjects.h"
#include "report/output.h"
#include "report/record.h"
#include "report/report_file.h"

namespace tavrik {

namespace {

constexpr char kCrLf[] = "\r\n";

std::string Cp(const char* utf8) {
  return Utf8ToCp1251(utf8);
}

std::string ResultRow(const ResultTable& results, int level) {
  std::string row = Cp("Испытание №") + " " + std::to_string(level) + "    ";
  for (int cycle = 1; cycle <= 10; ++cycle) row += "," + results[level][cycle];
  return row;
}

}  // namespace

std::string FormatReportDateTime(const LocalTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  return text;
}

std::string BuildReportBlock(const SessionState& s, const LocalTime& now) {
  // Rows 1..4 and cycles 1..10 are fixed here: the file layout does not follow the counts.
  std::string block;
  block += Cp("Испытуемый: ") + s.SubjectName + kCrLf;
  block += Cp("Дата и время: ") + FormatReportDateTime(now) + kCrLf;
  block += kCrLf;
  block += Cp("Левая рука:") + kCrLf;
  for (int level = 1; level <= 4; ++level) block += ResultRow(s.LeftResults, level) + kCrLf;
  block += kCrLf;
  block += Cp("Правая рука:") + kCrLf;
  for (int level = 1; level <= 4; ++level) block += ResultRow(s.RightResults, level) + kCrLf;
  block += kCrLf;
  block += kCrLf;
  return block;
}

ReportIo DefaultReportIo() {
  ReportIo io;
  io.open_for_append = report_file::OpenForAppend;
  io.lock = report_file::Lock;
  io.unlock = report_file::Unlock;
  io.write = report_file::Write;
  io.fsync = report_file::Sync;
  io.close = report_file::Close;
  io.truncate_open = report_file::TruncateOpen;
  io.remove = report_file::Remove;
  io.create_new = report_file::CreateNew;
  io.rename = report_file::Rename;
  io.fallback_folder = report_file::FallbackFolder;
  io.read_file = protocol::ReadWholeFile;
  io.error_stream = [](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
  io.error_stream_reaches = report_file::ErrorStreamReaches;
  return io;
}

std::string ResolveReportDir(const std::string& report_dir) {
  std::string dir = report_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::size_t slash = dir.rfind('/');
  if (slash == std::string::npos) {
    // A folder relative to the working directory.
    if (dir.empty()) return report_dir;
    const std::string found = ResolveCaseInsensitive("./", dir);
    return found.substr(2) + "/";
  }
  const std::string parent = dir.substr(0, slash + 1);
  const std::string last = dir.substr(slash + 1);
  if (last.empty()) return report_dir;
  return ResolveCaseInsensitive(parent, last) + "/";
}

namespace {

// The files of a finished test, in the order they are written: the block first, then the timing
// record, then the protocol's files made from both, so that nothing that goes wrong with a later
// file can cost an earlier one its place.
struct TestParts {
  OutputPart block;
  std::optional<OutputPart> presses, frames;  // the timing record, as far as it could be made
  // The runs of levels stopped for want of the keyboard, when the test had any.
  std::optional<OutputPart> interruptions;
  std::vector<OutputPart> protocol;  // the protocol's files, when they could be made

  std::vector<OutputPart> InOrder() && {
    std::vector<OutputPart> all;
    all.push_back(std::move(block));
    for (std::optional<OutputPart>* record : {&presses, &frames, &interruptions}) {
      if (*record) all.push_back(std::move(**record));
    }
    for (OutputPart& p : protocol) all.push_back(std::move(p));
    return all;
  }
};

// A file of the timing record: `rows` appended, behind the byte-order mark and `header` when the
// file is new.
OutputPart RecordPart(const std::string& path, const std::string& header, std::string rows,
                      const std::string& name) {
  return {path,
          protocol::kUtf8Bom + header,
          std::move(rows),
          false,
          "Запись времени испытуемого «" + name + "» для файла " + path + ":",
          ""};
}

// The protocol's files (protocol/protocol.h), made from the block and the record rows.
std::vector<OutputPart> ProtocolParts(const SessionState& s, const std::string& dir,
                                      const std::string& name, const TestParts& test) {
  std::vector<protocol::ReadProblem> problems;
  const protocol::Session session = protocol::SessionOfTest(
      s.TestKind, test.block.data, test.presses->data, test.frames->data,
      test.interruptions ? test.interruptions->data : std::string(), s.BitsPerPixel, &problems);
  std::string summary;
  // A summary that cannot be read leaves the earlier sessions out of the page and the index;
  // the new row is still appended to it.
  protocol::ReadWholeFile(ResolveCaseInsensitive(dir, protocol::kSummaryFile), &summary);
  // The list of subjects is only read here: without it, age and sex are not known.
  std::string subjects;
  protocol::ReadWholeFile(ResolveCaseInsensitive(dir, protocol::kSubjectsFile), &subjects);
  std::vector<OutputPart> parts;
  for (protocol::ProtocolFile& f : protocol::ProtocolFiles(session, dir, summary, subjects)) {
    const std::string label = "Протокол испытуемого «" + name + "», файл " + f.path + ":";
    parts.push_back(
        {f.path, std::move(f.header), std::move(f.data), f.replace, label, "", f.upgrade});
  }
  return parts;
}

}  // namespace

void WriteReport(SessionState& s, const ReportIo& io) {
  const LocalTime now = s.services.Now();
  const std::string block = BuildReportBlock(s, now);
  const std::string file_name = protocol::ReportFileName(s.TestKind);
  const std::string name = Cp1251ToUtf8(s.SubjectName);
  if (file_name.empty()) {
    io.error_stream("Результаты испытуемого «" + name + "»:\n" + Cp1251ToUtf8(block));
    s.services.ShowError("Нет файла отчета для вида испытания " + std::to_string(s.TestKind) +
                         ". Результаты испытуемого «" + name + "»:\n\n" + Cp1251ToUtf8(block));
    return;
  }

  const std::string dir = ResolveReportDir(s.ReportDir);
  TestParts parts;
  const std::string report_path = ResolveCaseInsensitive(dir, file_name);
  parts.block = {report_path,
                 "",
                 block,
                 false,
                 "Результаты испытуемого «" + name + "» для файла " + report_path + ":",
                 Cp1251ToUtf8(block)};
  std::string told;
  try {
    const std::string press_path =
        ResolveCaseInsensitive(dir, protocol::PressRecordFileName(s.TestKind));
    const std::string frame_path =
        ResolveCaseInsensitive(dir, protocol::FrameRecordFileName(s.TestKind));
    parts.presses = RecordPart(press_path, PressRecordHeader(), BuildPressRows(s, now), name);
    parts.frames = RecordPart(frame_path, FrameRecordHeader(), BuildFrameRows(s, now), name);
    if (!s.Interruptions.empty()) {
      const std::string path =
          ResolveCaseInsensitive(dir, protocol::InterruptionRecordFileName(s.TestKind));
      parts.interruptions =
          RecordPart(path, InterruptionRecordHeader(), BuildInterruptionRows(s, now), name);
    }
  } catch (const std::exception& e) {
    told = std::string("Запись времени не составлена: ") + e.what() + ".";
  }
  if (parts.presses && parts.frames) {
    try {
      parts.protocol = ProtocolParts(s, dir, name, parts);
    } catch (const std::exception& e) {
      told += (told.empty() ? "" : "\n") + std::string("Протокол не составлен: ") + e.what() + ".";
    }
  }

  std::string message = SaveOutputs(std::move(parts).InOrder(), name, now, s.services, io);
  if (s.Timing.presses_lost > 0) {
    told += (told.empty() ? "" : "\n") + std::string("В запись времени не вошли ") +
            std::to_string(s.Timing.presses_lost) + " нажатий: она вмещает " +
            std::to_string(TimingRecord::kMaxPresses) + ".";
  }
  if (!told.empty()) message += (message.empty() ? "" : "\n") + told;
  if (!message.empty()) s.services.ShowError(message);
}

void WriteReport(SessionState& s) {
  WriteReport(s, DefaultReportIo());
}

}  // namespace tavrik
