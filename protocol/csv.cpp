// Reading and writing the record files' CSV form.
#include "protocol/csv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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
  // One row is filled again for every line: the fields' strings keep their room from the row
  // before, unless `take` moved them away, so that a large file costs no allocation a field.
  CsvRow row;
  while (i < text.size()) {
    row.line = line;
    std::size_t count = 0;
    auto next = [&row, &count]() -> std::string& {
      if (count == row.fields.size()) row.fields.emplace_back();
      return row.fields[count++];
    };
    bool ended = false;
    while (!ended) {
      std::string& field = next();
      const bool is_quoted = text[i] == '"';
      if (is_quoted) {
        field.clear();
        ++i;
        while (i < text.size()) {
          const char c = text[i++];
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              field += '"';
              ++i;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          field += c;
        }
      }
      // The rest of an unquoted field, or what follows a closing quote up to the separator.
      std::size_t end = i;
      while (end < text.size() && text[end] != ';' && text[end] != '\r' && text[end] != '\n') {
        ++end;
      }
      if (is_quoted) {
        field.append(text.data() + i, end - i);
      } else {
        field.assign(text.data() + i, end - i);
      }
      i = end;
      if (i < text.size() && text[i] == ';') {
        ++i;
        if (i < text.size()) continue;
        next().clear();  // a ";" at the very end: an empty last field
      }
      ended = true;
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      ++line;
    }
    row.fields.resize(count);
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
  // The files' numbers have a few digits and places: their digits as a whole number divided by a
  // power of ten, both exact in a double, is the correctly rounded value, as from_chars gives it
  // (which takes a locale on every call and is many times slower).
  std::size_t i = text[0] == '-' ? 1 : 0;
  std::int64_t digits = 0;
  int count = 0, places = -1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + (c - '0');
      ++count;
      if (places >= 0) ++places;
    } else if ((c == ',' || c == '.') && places < 0) {
      places = 0;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  if (count <= 15 && places <= 15) {
    static const double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double magnitude = static_cast<double>(digits) / kTens[places < 0 ? 0 : places];
    *value = text[0] == '-' ? -magnitude : magnitude;
    return true;
  }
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
