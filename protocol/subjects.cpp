// Reading and making the list of subjects.
#include "protocol/subjects.h"

#include "protocol/csv.h"

namespace tavrik::protocol {

const char kSubjectsFile[] = "Испытуемые.csv";

namespace {

// The order here fixes the indices used by `at` and by field(): 0 name, 1 birth, 2 sex, 3 group, 4
// note.
const char* const kColumns[] = {kSubjectColumnName, kSubjectColumnBirth, kSubjectColumnSex,
                                kSubjectColumnGroup, kSubjectColumnNote};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Month must be 1 to 12; ParseDate checks the range before its call here is reached.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// A run of 1 to `most` digits.
bool Digits(std::string_view text, int most, int* value) {
  // The length is checked before scanning, so "007" with most 2 fails; on failure *value may be
  // partly written.
  if (text.empty() || static_cast<int>(text.size()) > most) return false;
  *value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + (c - '0');
  }
  return true;
}

// "м", "ж" and their capitals; empty is not known.
bool ParseSex(const std::string& text, Sex* sex) {
  // Only these exact strings match, so " м" with a blank is rejected.
  if (text.empty()) {
    *sex = Sex::kUnknown;
  } else if (text == "м" || text == "М") {
    *sex = Sex::kMale;
  } else if (text == "ж" || text == "Ж") {
    *sex = Sex::kFemale;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ParseDate(std::string_view text, Date* date) {
  const std::size_t first = text.find('.');
  // Two dots are needed. With more, the year part keeps the extra one and fails the four-character
  // check: "1.2.3.4567" is rejected.
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return false;
  Date d;
  if (!Digits(text.substr(0, first), 2, &d.day) ||
      !Digits(text.substr(first + 1, second - first - 1), 2, &d.month) ||
      text.size() - second - 1 != 4 || !Digits(text.substr(second + 1), 4, &d.year)) {
    return false;
  }
  // "1.3.2001" passes as 1 March; "29.02.2023" fails because 2023 has 28 days in February. Year
  // 0000 is refused, so a parsed date is always Known().
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 ||
      d.day > DaysInMonth(d.year, d.month)) {
    return false;
  }
  *date = d;
  return true;
}

Date DateOfWhen(const std::string& when) {
  Date d;
  // Text shorter than ten bytes is taken whole; any failure yields the default Date, year 0.
  if (!ParseDate(std::string_view(when).substr(0, 10), &d)) return {};
  return d;
}

int AgeOn(const Date& birth, const Date& day) {
  if (!birth.Known() || !day.Known()) return -1;
  int month = birth.month, mday = birth.day;
  // Born 29.02.2000: on 28.02.2001 had_birthday is false and the age is 0; on 01.03.2001 it is 1.
  if (month == 2 && mday == 29 && !LeapYear(day.year)) {
    month = 3;
    mday = 1;
  }
  const bool had_birthday = day.month > month || (day.month == month && day.day >= mday);
  const int age = day.year - birth.year - (had_birthday ? 0 : 1);
  // A day before the birth gives a negative count, reported as -1.
  return age < 0 ? -1 : age;
}

const SubjectEntry* SubjectList::Find(std::string_view name) const {
  // by_name uses std::less<>, so the string_view is looked up without building a string.
  const auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : &it->second;
}

SubjectList ReadSubjects(std::string_view text, const std::string& file,
                         std::vector<ReadProblem>* problems) {
  SubjectList list;
  // Where each of the program's columns stands in this file; -1: not there.
  int at[kColumnCount] = {-1, -1, -1, -1, -1};
  // The first row is the header; once foreign is set, every later row is ignored.
  bool first = true, foreign = false;
  ForEachCsvRow(text, [&](CsvRow& r) {
    if (foreign) return;
    if (first) {
      first = false;
      for (std::size_t i = 0; i < r.fields.size(); ++i) {
        const std::string& name = r.fields[i];
        int known = -1;
        for (int c = 0; c < kColumnCount; ++c) {
          if (name == kColumns[c]) known = c;
        }
        // Unnamed columns are skipped silently, unknown named ones are reported and ignored, and a
        // repeated known column keeps its first place.
        if (known < 0 && name.empty()) {
          continue;  // a column a spreadsheet left without a name holds nothing of ours
        }
        if (known < 0) {
          problems->push_back(
              {file, r.line, "столбец «" + name + "» программе не известен: не читается"});
        } else if (at[known] >= 0) {
          problems->push_back({file, r.line, "столбец «" + name + "» второй раз: не читается"});
        } else {
          at[known] = static_cast<int>(i);
        }
      }
      if (at[0] < 0) {
        problems->push_back(
            {file, r.line,
             std::string("нет столбца «") + kSubjectColumnName + "»: файл не используется"});
        foreign = true;
        return;
      }
      list.used = true;
      return;
    }
    // An absent column or a row shorter than the header gives a static empty string rather than
    // indexing past fields.
    auto field = [&r, &at](int column) -> const std::string& {
      static const std::string none;
      const int i = at[column];
      return i >= 0 && static_cast<std::size_t>(i) < r.fields.size()
                 ? r.fields[static_cast<std::size_t>(i)]
                 : none;
    };
    bool blank = true;
    for (const std::string& f : r.fields) blank = blank && f.empty();
    if (blank) return;  // a row a spreadsheet left empty
    const std::string& name = field(0);
    if (name.empty()) {
      problems->push_back({file, r.line, "нет имени испытуемого: строка пропущена"});
      return;
    }
    // The first row of a name is already in the map, so every later duplicate is reported and
    // dropped.
    if (list.by_name.count(name)) {
      problems->push_back(
          {file, r.line, "«" + name + "» второй раз: строка пропущена, действует первая"});
      return;
    }
    SubjectEntry e;
    const std::string& birth = field(1);
    // ParseDate writes nothing on failure, so birth stays not known while the row is still kept.
    if (!birth.empty() && !ParseDate(birth, &e.birth)) {
      problems->push_back(
          {file, r.line,
           "дата рождения «" + birth + "» не в виде дд.мм.гггг: возраст не известен"});
    }
    const std::string& sex = field(2);
    // On failure ParseSex leaves e.sex at kUnknown.
    if (!ParseSex(sex, &e.sex)) {
      problems->push_back({file, r.line, "пол «" + sex + "» не «м» и не «ж»: пол не известен"});
    }
    e.group = field(3);
    e.note = field(4);
    list.by_name.emplace(name, std::move(e));
  });
  return list;
}

std::string NewSubjectsText(const std::vector<std::string>& names) {
  std::vector<std::string> header(std::begin(kColumns), std::end(kColumns));
  std::string text = kUtf8Bom + CsvRowText(header);
  // Each name goes through CsvField; the other four cells are left empty.
  for (const std::string& name : names) {
    std::vector<std::string> row(kColumnCount);
    row[0] = CsvField(name);
    text += CsvRowText(row);
  }
  return text;
}

}  // namespace tavrik::protocol
