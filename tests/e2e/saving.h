// Steps that the end-to-end scenarios share around the files of a finished test: the program's
// message boxes, the question it asks about files it could not write, the files saved apart
// beside their own, the date and time of a report block, and the record read back by its readers.
#pragma once

#include <string>
#include <vector>

#include "program.h"
#include "report_check.h"
#include "x_session.h"

namespace e2e {

// Waits for the program's one message box and checks that it fits the screen.
Box WaitForMessageBox(XSession& x, Program& program, const std::string& when, double seconds);

// Waits until `key` has closed the message box shown `when`.
void CheckBoxClosed(XSession& x, const std::string& key, const std::string& when);

// The examiner's question after a test whose file `file` could not be written, as the program
// also puts it on standard error: it starts "Не удалось записать" and names the file, with
// `cause` (when given) after its path.
void CheckAskedAbout(const std::string& standard_error, const std::string& file,
                     const std::string& cause);

// After «Сохранить отдельно» (Esc on the box `asking`): the message that says where the files
// went, shown once they are there.
Box WaitForSavedSeparately(XSession& x, Program& program, const std::string& asking);

// The files in `after` that were not in `before` and are none that the test writes
// (WrittenByTest).
std::vector<std::string> FilesMadeBeside(const ReportFolder& before, const ReportFolder& after,
                                         int kind);

// A test's date and time ("dd.mm.yyyy HH:MM:SS") as file names carry it: "yyyy-mm-dd HH-MM-SS",
// which sorts by date in a folder listing.
std::string SortableDateTime(const std::string& date_time);

// The side file of `file` for a test dated `date_time` ("dd.mm.yyyy HH:MM:SS"):
// "<stem> <yyyy-mm-dd HH-MM-SS><ext>", which sorts by date in a folder listing.
std::string SideFileName(const std::string& file, const std::string& date_time);

// The date and time of a report block as its line 2 gives them, which the record's rows carry
// exactly.
std::string DateTimeOf(const std::string& block);

// The session's record files read back as their readers do (tests/clients/check_record.py):
// Python's csv module, and LibreOffice where it is installed.
void ReadRecordBack(const std::string& report_dir);

}  // namespace e2e
