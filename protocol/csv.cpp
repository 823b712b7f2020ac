// Reading and writing the record files' CSV form.
#include "protocol/csv.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tavrik::protocol {

const char kUtf8Bom[] = "\xEF\xBB\xBF";

std::vector<CsvRow> ParseCsv(std::string_view text) {
  std::vector<CsvRow> rows;
  ForEachCsvRow(text, [&rows](CsvRow& row) { rows.push_back(std::move(row)); });
  return rows;
}

void ForEachCsvRow(std::string_view text, const std::function<void(CsvRow&)>& take) {
  if (text.substr(0, 3) == kUtf8Bom) text.remove_prefix(3);
  std::size_t i = 0;
  int line = 1;
  // Rows of a file are alike: room for as many fields as the row before had.
  std::size_t width = 0;
  CsvRow row;
  std::string quoted;
  while (i < text.size()) {
    row.line = line;
    row.fields.clear();
    row.fields.reserve(width);
    bool ended = false;
    while (!ended) {
      const bool is_quoted = text[i] == '"';
      if (is_quoted) {
        quoted.clear();
        ++i;
        while (i < text.size()) {
          const char c = text[i++];
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              quoted += '"';
              ++i;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          quoted += c;
        }
      }
      // The rest of an unquoted field, or what follows a closing quote up to the separator.
      std::size_t end = i;
      while (end < text.size() && text[end] != ';' && text[end] != '\r' && text[end] != '\n') {
        ++end;
      }
      if (is_quoted) {
        quoted.append(text.data() + i, end - i);
        row.fields.push_back(quoted);
      } else {
        row.fields.emplace_back(text.data() + i, end - i);
      }
      i = end;
      if (i < text.size() && text[i] == ';') {
        ++i;
        if (i < text.size()) continue;
        row.fields.emplace_back();  // a ";" at the very end: an empty last field
      }
      ended = true;
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      ++line;
    }
    width = row.fields.size();
    if (!(row.fields.size() == 1 && row.fields[0].empty())) take(row);
  }
}

std::string CsvField(const std::string& text) {
  const bool outer_blank = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  if (!outer_blank && text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string CsvRowText(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ';';
    row += fields[i];
  }
  return row + "\r\n";
}

namespace {

// A number as to_chars wrote it, with the decimal comma.
std::string Decimal(const char* begin, const char* end) {
  std::string text(begin, end);
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  // "-0,0" says nothing that "0,0" does not.
  if (!text.empty() && text[0] == '-' && text.find_first_of("123456789") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

}  // namespace

std::string DecimalText(double value, int decimals) {
  char buffer[64];
  const auto r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return Decimal(buffer, r.ptr);
}

std::string ShortestDecimalText(double value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return Decimal(buffer, r.ptr);
}

bool ParseDecimal(std::string_view text, double* value) {
  if (text.empty() || text.size() > 40) return false;
  std::string plain(text);
  for (char& c : plain) {
    if (c == ',') c = '.';
  }
  // from_chars takes no "+" and no blanks, which the files never hold either.
  const char* begin = plain.data();
  const char* end = plain.data() + plain.size();
  const auto r = std::from_chars(begin, end, *value, std::chars_format::fixed);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(*value);
}

bool ParseWhole(std::string_view text, int* value) {
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace tavrik::protocol
