// "Отчет/Сводка.csv", one row per completed test of any kind with its figures per hand, and
// "Отчет/Протоколы.html", the index of every protocol made again from it, newest first.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/records.h"
#include "protocol/session.h"

namespace tavrik::protocol {

// The columns that the summary's readers (the index, the earlier sessions, the rebuild) take by
// name; summary.cpp's table holds every column with its value.
inline constexpr char kColumnTest[] = "Испытание";
inline constexpr char kColumnSubject[] = "Испытуемый";
inline constexpr char kColumnWhen[] = "Дата и время";
inline constexpr char kColumnProgram[] = "Программа";
inline constexpr char kColumnTiming[] = "Хронометраж";
inline constexpr char kColumnProtocol[] = "Протокол";
// The number of interruptions of the test; "0", empty or absent: none.
inline constexpr char kColumnInterruptions[] = "Прерываний";
// Columns of each hand, named "<column>, левая" and "<column>, правая".
inline constexpr char kColumnHits[] = "Попаданий";
inline constexpr char kColumnConstantError[] = "Постоянная ошибка, мс";
inline constexpr char kColumnAbsoluteError[] = "Абсолютная ошибка, мс";
inline constexpr char kColumnReactionTime[] = "Время реакции, мс";
inline constexpr char kColumnAnswers[] = "Ответов";
inline constexpr char kColumnAccurate[] = "Точных";
inline constexpr char kColumnVariableError[] = "Переменная ошибка, мс";
inline constexpr char kColumnReactionSd[] = "Стандартное отклонение времени реакции, мс";
inline constexpr char kColumnAnticipations[] = "Упреждений";
inline constexpr char kColumnLapses[] = "Пропусков";

// "<column>, левая" or "<column>, правая".
std::string HandColumnName(std::string_view column, Hand hand);

// The summary's columns, in order.
const std::vector<std::string>& SummaryHeader();
// The header row as the file begins with it (CR LF included, without the byte-order mark).
std::string SummaryHeaderText();

// One row of the summary as read back: its fields in the header's order.
struct SummaryRow {
  int line = 0;
  std::vector<std::string> fields;
  const std::string& Get(std::string_view column) const;             // "" for an unknown column
  const std::string& Get(std::string_view column, Hand hand) const;  // a column of each hand
};

// The cell of the index and of a page's earlier sessions that shows a column of each hand: "<td>
// left / right</td>", "—" for a hand without a value.
std::string HandsCell(const SummaryRow& row, std::string_view column);

// The row of a finished test; `protocol_file` is its protocol's file name.
SummaryRow MakeSummaryRow(const Session& s, const std::string& protocol_file);
std::string SummaryRowText(const SummaryRow& row);

// The rows of a summary text with its header; `file` names it in problems. A file written before
// a column was added is read with that column's value for earlier rows ("0" interruptions).
std::vector<SummaryRow> ReadSummary(std::string_view text, const std::string& file,
                                    std::vector<ReadProblem>* problems);
// The same one row at a time, so that a large summary's rows need not all be kept; `take` may
// move the row away.
void ForEachSummaryRow(std::string_view text, const std::string& file,
                       std::vector<ReadProblem>* problems,
                       const std::function<void(SummaryRow&)>& take);

// A summary written before a column was added, laid out anew with today's header and every row
// in today's columns, the byte-order mark in front; empty for a summary that needs nothing (of
// today's columns, empty, or not the program's at all). So that a file never holds rows of two
// layouts, the writer puts this in place before it appends a row to such a file.
std::string UpgradedSummary(std::string_view current);
// False for a summary that UpgradedSummary surely leaves alone, told by its first line: empty, or
// beginning with the byte-order mark and today's header.
bool SummaryMayNeedUpgrade(std::string_view current);

// The index page over `rows` (any order; shown newest first). Links go to "Протоколы/<file>".
std::string RenderIndex(const std::vector<SummaryRow>& rows);
// The same from each row's line of the index, made while the row is at hand.
struct IndexRow {
  std::string key;   // WhenKey of its test
  std::string html;  // its table row
};
IndexRow IndexRowOf(const SummaryRow& row);
std::string RenderIndex(std::vector<IndexRow> rows);

// The rows of the same subject's earlier sessions of the same test, newest first.
std::vector<const SummaryRow*> EarlierSessions(const std::vector<SummaryRow>& rows,
                                               const Session& s);
// The same among `rows` alone (any rows; those of other subjects and tests are passed over).
std::vector<const SummaryRow*> EarlierSessions(const std::vector<const SummaryRow*>& rows,
                                               const Session& s);

}  // namespace tavrik::protocol
