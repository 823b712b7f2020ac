// The made-up report folders of sample_reports.h, in the program's formats.
#include "testkit/sample_reports.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "codepage/cp1251.h"
#include "engine/test_constants.h"
#include "protocol/csv.h"
#include "protocol/records.h"

namespace tavrik::protocol::sample {

// Numbers are drawn in one fixed order: for each level, cycle and hand, the error, then the dice
// for an extra press. The same seed therefore always gives the same bytes, and moving or adding a
// Next call changes every later row.
Files Make(const Test& t) {
  Numbers n(t.seed);
  Files f;
  const std::string base = CsvField(t.subject) + ";" + t.when + ";";
  // Indexed [hand][level - 1][cycle - 1]. The press loop fills it and the block reads it back,
  // listing all of one hand's levels before the other's.
  bool hits[2][4][10] = {};
  for (int level = 1; level <= 4; ++level) {
    for (int cycle = 1; cycle <= 10; ++cycle) {
      for (int hand = 0; hand < 2; ++hand) {
        double e;
        if (t.kind == 3) {
          // A flash error is uniform in 150..450 ms, and one time in twenty it is 200 less. For
          // example, first draw 0.1 and second draw 0.02 give 150 + 30 - 200 = -20, which is
          // outside the window below and counts as a miss.
          e = 150 + 300 * n.Next() - (n.Next() < 0.05 ? 200 : 0);
        } else {
          // Three uniforms summed, less 1.8, span [-1.8, 1.2) with a mean of -0.3. Scaled by 60
          // this gives errors in [-108, 72) ms centred on -18, each shifted 5 ms earlier per
          // level, so early answers outnumber late ones.
          e = (n.Next() + n.Next() + n.Next() - 1.8) * 60 - 5 * level;
        }
        // A hit lies strictly within 0..450 ms for the flash test and strictly within 45 ms either
        // side for the others.
        const bool hit = t.kind == 3 ? e > 0 && e < 450 : e > -45 && e < 45;
        hits[hand][level - 1][cycle - 1] = hit;
        // A cycle spans 60 frames with the moment at frame 30, and the error moves it by whole
        // frames truncated toward zero. For example, cycle 2 with e = -40 gives 60 + 30 +
        // (int)(-2.4) = 88.
        const int frame = (cycle - 1) * 60 + 30 + static_cast<int>(e / 16.667);
        const std::string hand_text = hand == 0 ? "левая" : "правая";
        f.presses += base + CsvRowText({std::to_string(level), std::to_string(cycle), hand_text,
                                        hit ? "попадание" : "промах", std::to_string(frame),
                                        DecimalText(frame * 16.667 + 3, 1), DecimalText(e, 1),
                                        DecimalText(e / 16.667, 2), "90"});
        // One pass in ten adds a second row, 4 frames and 67 ms after the first, marked "не
        // учтено". It does not touch `hits`, so the block is unchanged.
        if (n.Next() < 0.1) {
          f.presses +=
              base +
              CsvRowText({std::to_string(level), std::to_string(cycle), hand_text, "не учтено",
                          std::to_string(frame + 4), DecimalText(frame * 16.667 + 70, 1),
                          DecimalText(e + 67, 1), DecimalText((e + 67) / 16.667, 2), "102"});
        }
      }
    }
    const std::string pacing = t.measuring_first_level && level == 1
                                   ? "измерение частоты, затем вертикальная синхронизация"
                                   : "вертикальная синхронизация";
    // There is one frame row per level, and its second column falls by 200 each level: 1300, 1100,
    // 900, 700. A non-zero dropped_per_level picks the other value of the seventh column and is
    // written as the last column.
    f.frames +=
        base + CsvRowText({std::to_string(level), std::to_string(1500 - 200 * level), "59,95",
                           CsvField(pacing), "16,7", "0,4", t.dropped_per_level ? "50,1" : "17,9",
                           std::to_string(t.dropped_per_level)});
  }
  // The block is Windows-1251 with CRLF line ends, unlike the UTF-8 CSV rows. Only the Cyrillic
  // text goes through Utf8ToCp1251; digits, commas and spaces are ASCII and appended as they are.
  f.block = Utf8ToCp1251("Испытуемый: " + t.subject + "\r\nДата и время: " + t.when +
                         "\r\n\r\nЛевая рука:\r\n");
  for (int hand = 0; hand < 2; ++hand) {
    if (hand == 1) f.block += Utf8ToCp1251("\r\nПравая рука:\r\n");
    for (int level = 1; level <= 4; ++level) {
      f.block += Utf8ToCp1251("Испытание № ") + std::to_string(level) + "    ";
      for (int cycle = 0; cycle < 10; ++cycle)
        f.block += hits[hand][level - 1][cycle] ? ",1 " : ",0 ";
      f.block += "\r\n";
    }
  }
  f.block += "\r\n\r\n";
  static const char* const kCauses[] = {"окно потеряло клавиатуру", "окно свёрнуто"};
  // Every interruption but the last gets first column "2" and its own number; the last gets "3"
  // and "1". Causes alternate by i % 2, so a single interruption (i = 1) takes the second cause.
  for (int i = 1; i <= t.interruptions; ++i) {
    const bool last = i == t.interruptions;
    f.interruptions +=
        base + CsvRowText({last ? "3" : "2", last ? "1" : std::to_string(i), kCauses[i % 2],
                           std::to_string(2 + i), "250", "4", DecimalText(1.5 + i, 1)});
  }
  return f;
}

const char* KindName(int kind) {
  // The result of FindTestKind is used without a check, so `kind` must be one that FindTestKind
  // finds.
  return FindTestKind(kind)->name;
}

void WriteFolder(const std::filesystem::path& dir, const std::vector<Test>& tests) {
  std::filesystem::create_directories(dir);
  // Indexed [kind][file] with the kind used directly, so every test's kind must be 1 to 3 for its
  // rows to be written. Row 0 is never written out.
  std::string text[4][4];
  for (const Test& t : tests) {
    const Files f = Make(t);
    text[t.kind][0] += f.block;
    text[t.kind][1] += f.presses;
    text[t.kind][2] += f.frames;
    text[t.kind][3] += f.interruptions;
  }
  for (int kind = 1; kind <= 3; ++kind) {
    // Every test adds a non-empty block, so an empty block means this kind had no tests, and it
    // gets no files.
    if (text[kind][0].empty()) continue;
    const std::string name = KindName(kind);
    // Header names go through CsvField like the data. Each file then holds the BOM, one header
    // row, and the rows of all tests of the kind in the order given.
    std::vector<std::string> press(PressHeader()), frame(FrameHeader());
    for (auto& h : press) h = CsvField(h);
    for (auto& h : frame) h = CsvField(h);
    // A default ofstream truncates, so each call replaces the kind's files instead of appending to
    // them. Binary mode keeps the CRLF and Windows-1251 bytes untouched.
    std::ofstream(dir / std::filesystem::u8path(name + ".txt"), std::ios::binary) << text[kind][0];
    std::ofstream(dir / std::filesystem::u8path(name + ".csv"), std::ios::binary)
        << kUtf8Bom << CsvRowText(press) << text[kind][1];
    std::ofstream(dir / std::filesystem::u8path(name + "-кадры.csv"), std::ios::binary)
        << kUtf8Bom << CsvRowText(frame) << text[kind][2];
    // The interruption file is written only when some test of this kind had one; its name comes
    // from InterruptionRecordFileName, not KindName.
    if (text[kind][3].empty()) continue;
    std::vector<std::string> stopped(InterruptionHeader());
    for (auto& h : stopped) h = CsvField(h);
    std::ofstream(dir / std::filesystem::u8path(InterruptionRecordFileName(kind)), std::ios::binary)
        << kUtf8Bom << CsvRowText(stopped) << text[kind][3];
  }
}

std::vector<Test> ManyTests(int count, int subjects) {
  std::vector<Test> tests;
  for (int i = 0; i < count; ++i) {
    Test t;
    t.kind = 1 + i % 3;
    static const char* const kNames[] = {"Иван Петров", "Анна Смирнова", "Олег Кузнецов",
                                         "Мария Волкова", "Дмитрий Соколов"};
    const int who = i % subjects;
    // Names after the fifth person reuse the list with a number added. For example, who = 7 takes
    // the third name with " 1", and who = 12 takes it with " 2".
    t.subject = std::string(kNames[who % 5]) + (who >= 5 ? " " + std::to_string(who / 5) : "");
    const int minutes = i;
    // Test i starts i minutes after the first, with 28-day months and 12 of them to a year. For
    // example, i = 1500 falls on the second day at 01:00.
    const int day = 1 + minutes / (24 * 60) % 28, month = 1 + minutes / (24 * 60 * 28) % 12;
    char when[32];
    std::snprintf(when, sizeof when, "%02d.%02d.%04d %02d:%02d:00", day, month,
                  2026 + minutes / (24 * 60 * 28 * 12), minutes / 60 % 24, minutes % 60);
    t.when = when;
    // Seeds start at 1 and differ per test. Every seventh test, from the first, has one dropped
    // frame per level.
    t.seed = static_cast<std::uint64_t>(i) + 1;
    t.dropped_per_level = i % 7 == 0 ? 1 : 0;
    tests.push_back(t);
  }
  return tests;
}

std::vector<Test> LabTests(int count, int persons) {
  static const char* const kMen[] = {"Сергей", "Андрей", "Павел", "Игорь", "Никита", "Роман"};
  static const char* const kWomen[] = {"Ольга", "Елена", "Татьяна", "Ксения", "Дарья", "Вера"};
  static const char* const kSurnames[] = {"Морозов", "Лебедев", "Козлов", "Новиков", "Орлов"};
  std::vector<Test> tests;
  for (int i = 0; i < count; ++i) {
    Test t;
    t.kind = 1 + i % 3;
    // A person comes back now and then: 7 is prime to any number of persons not a multiple of it.
    const int who = (i / 3 * 7 + i % 3 * 11) % persons;
    // Three of every five people are men. First names cycle over six and surnames over five, and a
    // woman's surname gains "а". The trailing who + 1 keeps every person's name distinct.
    const bool man = who % 5 < 3;
    t.subject = std::string(man ? kMen[who % 6] : kWomen[who % 6]) + " " + kSurnames[who % 5] +
                (man ? "" : "а") + " " + std::to_string(who + 1);
    // Tests are 97 minutes apart, and hours are kept within 8..17 by 8 + hour % 10. For example, i
    // = 10 is 970 minutes in: day 0, hour 8 + 16 % 10 = 14, minute 10.
    const int minutes = i * 97;
    const int day = minutes / (24 * 60);
    char when[32];
    std::snprintf(when, sizeof when, "%02d.%02d.2026 %02d:%02d:00", 1 + day % 28, 3 + day / 28,
                  8 + minutes / 60 % 10, minutes % 60);
    t.when = when;
    t.seed = static_cast<std::uint64_t>(5000 + i);
    // Tests 4, 13, 22, … get dropped frames, and tests 6, 17, 28, … get one interruption.
    t.dropped_per_level = i % 9 == 4 ? 1 : 0;
    t.interruptions = i % 11 == 6 ? 1 : 0;
    tests.push_back(t);
  }
  return tests;
}

namespace {

// The names made up here are a first name and a surname: a woman's surname ends in "а".
bool WomansName(const std::string& name) {
  // A name with no space counts as a man's.
  const std::size_t first = name.find(' ');
  if (first == std::string::npos) return false;
  const std::size_t end = name.find(' ', first + 1);
  const std::string surname =
      name.substr(first + 1, end == std::string::npos ? end : end - first - 1);
  // "а" is two bytes in UTF-8, so the last two bytes of the surname are compared, and a surname
  // shorter than that counts as a man's.
  return surname.size() >= 2 && surname.compare(surname.size() - 2, 2, "а") == 0;
}

}  // namespace

std::string SubjectsList(const std::vector<Test>& tests) {
  std::vector<std::string> names;
  for (const Test& t : tests) {
    // The linear search keeps each name once, in the order it first appears.
    if (std::find(names.begin(), names.end(), t.subject) == names.end()) names.push_back(t.subject);
  }
  // The BOM comes first, then the header row in this list's own column order.
  std::string text = kUtf8Bom + CsvRowText({"Испытуемый", "Пол", "Дата рождения", "Группа",
                                            "Тренер", "Примечание"});
  // Ages on 2026's tests, one band after another: under 18, 18-29 (most), 30-44, 45-59, 60+.
  static const int kAges[] = {15, 17, 19, 21, 22, 24, 25, 28, 29, 36, 52, 67};
  for (std::size_t k = 0; k < names.size(); ++k) {
    // Names 9, 28, 47, … get no row.
    if (k % 19 == 9) continue;  // not in the list
    std::string sex = WomansName(names[k]) ? "ж" : "м";
    // Names 5, 18, 31, … have an empty sex, and name 7 gets a value that is neither м nor ж; the
    // later assignment wins.
    if (k % 13 == 5) sex = "";
    if (k == 7) sex = "муж";
    const int age = kAges[k % 12];
    char birth[40];
    std::snprintf(birth, sizeof birth, "%02d.%02d.%04d", 1 + static_cast<int>(k * 7 % 28),
                  1 + static_cast<int>(k * 5 % 12), 2026 - age - (k % 3 == 0 ? 1 : 0));
    std::string born = birth;
    if (k % 17 == 3) born = "";
    // Names 3, 20, 37, … have an empty birth date, and name 11 gets a day that no month has.
    if (k == 11) born = "31.02.1990";
    // The second group holds the ";" field separator, which is why it goes through CsvField.
    const std::string group = k % 4 == 0 ? "Курсанты" : k % 4 == 1 ? "Сборная; стрельба" : "";
    text += CsvRowText(
        {CsvField(names[k]), sex, born, CsvField(group), k % 6 == 0 ? "Петров" : "", ""});
    // Name 4 gets a second row with a different sex and the fourth column filled.
    if (k == 4) text += CsvRowText({CsvField(names[k]), "ж", "", "второй раз", "", ""});
  }
  return text;
}

}  // namespace tavrik::protocol::sample
