// The timing record files beside each report file: "<report name>.csv" with one row per press of
// a hand key while a level ran (how it was taken, and how early or late it came),
// "<report name>-кадры.csv" with one row per level (how regularly its frames came), and, for a
// test whose window lost the keyboard while a level ran, "<report name>-прерывания.csv" with one
// row per run of a level so stopped (engine/interruption.h). WriteReport appends the finished
// test's rows right after its report block. The press and frame rows are those of the complete
// runs only: a stopped run's presses answered nothing, and its frames showed nothing that counts.
//
// The format, which protocol/csv.h writes and reads, is the European one that Russian-locale
// spreadsheets open by a double click and R reads with read.csv2: UTF-8 with a byte-order mark,
// ";" between fields, "," as the decimal mark, no thousands separators, CR LF line ends. The
// header row and the byte-order mark are written once, when a file is created. A text field is
// quoted only when it needs to be (a ";", a quote, a line end, or blanks at either end, as a name
// typed with outer blanks has).
#pragma once

#include <string>

#include "engine/session_state.h"

namespace tavrik {

// The header rows, CR LF included, without the byte-order mark.
std::string PressRecordHeader();
std::string FrameRecordHeader();
std::string InterruptionRecordHeader();

// The finished test's rows from s.Timing, each starting with the subject's name and `now` as
// line 2 of the test's report block shows it. Presses in the order they were handled; levels 1
// to 4.
std::string BuildPressRows(const SessionState& s, const LocalTime& now);
std::string BuildFrameRows(const SessionState& s, const LocalTime& now);
// One row per stopped run, in order; empty for a test without one. The time without the keyboard
// is in seconds to a tenth, empty when the window never had it back (it must have, to finish).
std::string BuildInterruptionRows(const SessionState& s, const LocalTime& now);

}  // namespace tavrik
