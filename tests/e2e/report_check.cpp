// The expected report blocks and the check of what the program appended.
#include "report_check.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "failure.h"

namespace e2e {

namespace fs = std::filesystem;

// Decodes one-, two- and three-byte sequences by their lead byte. Four-byte leads, stray
// continuation bytes and sequences cut off at the end throw.
std::string ToCp1251(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    int len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      len = 3;
    } else {
      throw Failure("unexpected UTF-8 in a test text");
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp >= 0x410 && cp <= 0x44F) {
      out += static_cast<char>(0xC0 + (cp - 0x410));
    } else if (cp == 0x2116) {
      out += static_cast<char>(185);  // №
    } else {
      throw Failure("a test text has a character outside the Russian letters");
    }
    i += static_cast<std::size_t>(len);
  }
  return out;
}

std::string ReportFileName(int test_kind) {
  switch (test_kind) {
    case 1:
      return "Круговая.txt";
    case 2:
      return "Линейная.txt";
    case 3:
      return "Вспышка.txt";
    default:
      // Other kinds give an empty name.
      return "";
  }
}

std::string ExpectedBlock(const std::string& name, const std::string& date_time,
                          const Results& left, const Results& right) {
  const std::string crlf = "\r\n";
  // Each level line holds the heading, the level number, four spaces, then ",1 " or ",0 " for each
  // cycle 1 to 10, then CR LF. Index 0 of both level and cycle is unused.
  auto rows = [&](const Results& r) {
    std::string text;
    for (int level = 1; level <= 4; ++level) {
      text += ToCp1251("Испытание № ") + std::to_string(level) + "    ";
      for (int cycle = 1; cycle <= 10; ++cycle) text += r[level][cycle] ? ",1 " : ",0 ";
      text += crlf;
    }
    return text;
  };
  // The block holds the name line, the date line, a blank line, the left-hand heading and its four
  // rows, a blank line, the right-hand heading and its four rows, then two blank lines. date_time
  // is not converted, so it must already be ASCII.
  return ToCp1251("Испытуемый: " + name) + crlf + ToCp1251("Дата и время: ") + date_time + crlf +
         crlf + ToCp1251("Левая рука:") + crlf + rows(left) + crlf + ToCp1251("Правая рука:") +
         crlf + rows(right) + crlf + crlf;
}

std::string PressRecordFileName(int test_kind) {
  const std::string report = ReportFileName(test_kind);
  // Drops the last four bytes, the ASCII ".txt", and adds the record's suffix. The three names
  // below all share the report file's stem.
  return report.substr(0, report.size() - 4) + ".csv";
}

std::string FrameRecordFileName(int test_kind) {
  const std::string report = ReportFileName(test_kind);
  return report.substr(0, report.size() - 4) + "-кадры.csv";
}

std::string InterruptionFileName(int test_kind) {
  const std::string report = ReportFileName(test_kind);
  return report.substr(0, report.size() - 4) + "-прерывания.csv";
}

bool WrittenByTest(const std::string& name, int test_kind) {
  return name == ReportFileName(test_kind) || name == PressRecordFileName(test_kind) ||
         name == FrameRecordFileName(test_kind) || name == InterruptionFileName(test_kind) ||
         ChangedByEveryTest(name);
}

ReportFolder ReportFolder::Read(const std::string& report_dir) {
  ReportFolder f;
  std::error_code ec;
  // Errors go to ec instead of throwing, so a missing or unreadable folder yields an empty map.
  for (const auto& entry : fs::directory_iterator(fs::u8path(report_dir), ec)) {
    // A folder where a file belongs (a test puts one there) holds no bytes.
    if (entry.is_directory()) {
      f.files[entry.path().filename().u8string()] = "";
      continue;
    }
    // Read in binary so that CR LF and the Windows-1251 bytes reach the checks unchanged.
    std::ifstream in(entry.path(), std::ios::binary);
    f.files[entry.path().filename().u8string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return f;
}

std::string ReportFolder::Listing() const {
  if (files.empty()) return "(empty)";
  std::string text;
  // Names come in the map's sorted order.
  for (const auto& [name, bytes] : files) {
    text += (text.empty() ? "" : ", ") + name + " (" + std::to_string(bytes.size()) + " bytes)";
  }
  return text;
}

namespace {

// Shows report bytes readably: Windows-1251 letters as UTF-8, CR LF as a visible mark.
std::string Readable(const std::string& cp1251) {
  std::string out;
  for (const char ch : cp1251) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // CR is shown as the two characters \r while LF is kept, so line ends stay visible and lines
    // still break.
    if (c == '\r') {
      out += "\\r";
    } else if (c >= 0xC0) {
      // Reverses ToCp1251's letter mapping and writes the two UTF-8 bytes. For example, 0xC0 gives
      // U+0410, written as 0xD0 0x90.
      const char32_t cp = 0x410 + (c - 0xC0);
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (c == 185) {
      out += "№";
    } else if (c >= 0x80) {
      // Any other high byte is shown as its number in angle brackets.
      out += "<" + std::to_string(c) + ">";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string FormatLocal(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &tm);
  return text;
}

}  // namespace

bool ChangedByEveryTest(const std::string& name) {
  for (const char* changed :
       {"Сводка.csv", "Протоколы.html", "Протоколы", "Нормы.html", "Нормы.csv"}) {
    if (name == changed) return true;
  }
  return false;
}

std::string CheckAppendedBlock(const ReportFolder& before, const ReportFolder& after, int test_kind,
                               const std::string& name, const Results& left, const Results& right,
                               std::time_t from, std::time_t to) {
  const std::string file = ReportFileName(test_kind);
  // Every file the test may not write must have existed before, with the same bytes.
  for (const auto& [other, bytes] : after.files) {
    // The protocol's summary, index and folder change with every completed test.
    if (WrittenByTest(other, test_kind)) continue;
    auto it = before.files.find(other);
    if (it == before.files.end() || it->second != bytes) {
      throw Failure("completing the test of " + file + " changed or created " + other +
                    "; the report folder before: " + before.Listing() +
                    "; after: " + after.Listing());
    }
  }
  // Checked separately, since the loop above skips the test's own files and would not notice them
  // vanish.
  for (const auto& [other, bytes] : before.files) {
    if (!after.files.count(other)) throw Failure("the report file " + other + " disappeared");
  }
  auto old_it = before.files.find(file);
  const std::string old_bytes = old_it == before.files.end() ? "" : old_it->second;
  auto new_it = after.files.find(file);
  if (new_it == after.files.end()) {
    throw Failure("no report file " + file + " after the test; the report folder holds " +
                  after.Listing());
  }
  const std::string& new_bytes = new_it->second;
  // The report must grow and keep its old bytes at its start. compare returns nonzero when they
  // differ.
  if (new_bytes.size() <= old_bytes.size() || new_bytes.compare(0, old_bytes.size(), old_bytes)) {
    throw Failure(
        file + " was not appended to: it held " + std::to_string(old_bytes.size()) +
        " bytes before and " + std::to_string(new_bytes.size()) + " after, and the old bytes are " +
        (new_bytes.compare(0, old_bytes.size(), old_bytes) ? "not " : "") + "at its start");
  }
  const std::string block = new_bytes.substr(old_bytes.size());

  // Line 2 carries the time the block was written: any second of the window will do.
  std::string expected;
  // One second of slack on each side covers a write that crosses a second boundary. The first
  // exact match wins.
  for (std::time_t t = from - 1; t <= to + 1; ++t) {
    expected = ExpectedBlock(name, FormatLocal(t), left, right);
    if (block == expected) return block;
  }
  std::string hint;
  const std::string prefix = ToCp1251("Дата и время: ");
  const std::size_t line2 = block.find('\n');
  bool bare_lf = false;
  for (std::size_t i = 0; i < block.size(); ++i) {
    // An LF at the very start of the block also counts as bare.
    if (block[i] == '\n' && (i == 0 || block[i - 1] != '\r')) bare_lf = true;
  }
  if (bare_lf) {
    hint = "every line must end in CR LF";
  } else if (line2 == std::string::npos || block.compare(line2 + 1, prefix.size(), prefix) != 0) {
    hint = "line 2 does not start with \"Дата и время: \"";
  } else {
    // The stamp is cut at its expected width of 19 bytes after the prefix.
    const std::string stamp = block.substr(line2 + 1 + prefix.size(), 19);
    bool stamp_right = false;
    for (std::time_t t = from - 1; t <= to + 1; ++t) stamp_right |= FormatLocal(t) == stamp;
    if (stamp_right) {
      hint = "the date and time are right; the name, the texts or the results differ";
      // With the stamp right, the expected block is rebuilt with that stamp, so the first
      // difference points at the name, the texts or the results.
      expected = ExpectedBlock(name, stamp, left, right);
    } else {
      hint = "line 2 must read \"Дата и время: \" and the local time from " + FormatLocal(from) +
             " to " + FormatLocal(to) + " as dd.mm.yyyy HH:MM:SS";
    }
  }
  // Counts the bytes the two blocks share from the start. When no stamp matched, expected is the
  // block for to + 1, the last one built.
  std::size_t at = 0;
  while (at < block.size() && at < expected.size() && block[at] == expected[at]) ++at;
  throw Failure("the block appended to " + file + " is not the expected one (" + hint +
                "); first difference at byte " + std::to_string(at) + ".\nappended:\n" +
                Readable(block) + "\nexpected:\n" + Readable(expected));
}

}  // namespace e2e
