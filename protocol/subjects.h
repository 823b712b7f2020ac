// "Отчет/Испытуемые.csv", the list of subjects that the examiner keeps in a spreadsheet: one row
// per subject with the columns Испытуемый, Дата рождения (dd.mm.yyyy), Пол (м or ж), Группа and
// Примечание, in the record's CSV form (UTF-8 with a byte-order mark, ";", CR LF).
//
// The program never changes the list once it exists: tavrik-protocol makes it when it is missing,
// one row per name of the summary with the other fields empty, and everything else only reads it.
// It is read by column name, as a spreadsheet may reorder the columns or add its own, and
// leniently, like the record files (no byte-order mark, LF line ends). A name is matched exactly
// as typed, outer blanks included, as the earlier sessions on the page are. What cannot be used is
// named by file and line and the rest is read on: a malformed date, an unknown sex, a second row of
// a name (the first one counts), an unknown column; a file without the column Испытуемый is not
// used at all. A subject missing from the list, or a field left empty, is simply not known.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/records.h"

namespace tavrik::protocol {

extern const char kSubjectsFile[];  // "Испытуемые.csv"

// The list's columns, in the order the program writes them.
inline constexpr char kSubjectColumnName[] = "Испытуемый";
inline constexpr char kSubjectColumnBirth[] = "Дата рождения";
inline constexpr char kSubjectColumnSex[] = "Пол";
inline constexpr char kSubjectColumnGroup[] = "Группа";
inline constexpr char kSubjectColumnNote[] = "Примечание";

enum class Sex { kUnknown, kMale, kFemale };

// A calendar day; year 0: not known.
struct Date {
  int year = 0, month = 0, day = 0;
  bool Known() const { return year != 0; }
};

// "dd.mm.yyyy" (a day or month of one digit too, as a spreadsheet may write it) that names a real
// day; false for anything else.
bool ParseDate(std::string_view text, Date* date);
// The date part of a test's "dd.mm.yyyy HH:MM:SS".
Date DateOfWhen(const std::string& when);

// Whole years completed on `day` by someone born on `birth`: the birthday itself begins the new
// year of age, the day before does not, and a birthday on 29 February falls on 1 March in the
// years that have no such day. -1 when either date is not known or `day` comes before `birth`.
int AgeOn(const Date& birth, const Date& day);

// One row of the list.
struct SubjectEntry {
  Date birth;  // not Known(): not given
  Sex sex = Sex::kUnknown;
  std::string group, note;
};

struct SubjectList {
  bool used = false;  // the file is there and has the column Испытуемый
  std::map<std::string, SubjectEntry, std::less<>> by_name;
  // The row of `name`, or null.
  const SubjectEntry* Find(std::string_view name) const;
};

// The list in `text`; an empty text (no file) gives an unused list without a problem. `file`
// names it in problems.
SubjectList ReadSubjects(std::string_view text, const std::string& file,
                         std::vector<ReadProblem>* problems);

// A new list: the byte-order mark, the header and one row per name with the other fields empty.
std::string NewSubjectsText(const std::vector<std::string>& names);

}  // namespace tavrik::protocol
