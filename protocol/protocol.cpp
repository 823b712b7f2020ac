// The protocol's files of a finished test, and of a whole report folder rebuilt.
#include "protocol/protocol.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "protocol/csv.h"
#include "protocol/norms.h"
#include "protocol/norms_page.h"
#include "protocol/page.h"
#include "protocol/subjects.h"
#include "protocol/summary.h"

namespace tavrik::protocol {

const char kSummaryFile[] = "Сводка.csv";
const char kIndexFile[] = "Протоколы.html";
const char kProtocolDir[] = "Протоколы";

namespace {

// The frame rows of a test, one per level in level order: a level written twice keeps its last.
std::vector<FrameRow> ByLevel(std::vector<FrameRow> rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const FrameRow& a, const FrameRow& b) { return a.level < b.level; });
  std::vector<FrameRow> out;
  for (FrameRow& r : rows) {
    if (!out.empty() && out.back().level == r.level) {
      out.back() = std::move(r);
    } else {
      out.push_back(std::move(r));
    }
  }
  return out;
}

std::string SessionKey(const std::string& subject, const std::string& when) {
  return subject + '\n' + when;
}

// Нормы.html and Нормы.csv from the reference of the summary's `tests` tests, the newest of
// them at `newest`.
void AddNormFiles(const ReferencePool& pool, int tests, const std::string& newest,
                  const std::string& report_dir, std::vector<ProtocolFile>* files) {
  const std::vector<GroupNorms> table = pool.Table();
  files->push_back({report_dir + kNormsPageFile, "", RenderNormsPage(table, tests, newest), true});
  files->push_back({report_dir + kNormsTableFile, "", NormsCsv(table), true});
}

// The newest of the tests seen, as the norm table names it.
struct Newest {
  std::string key, when;
  // `test_key` is WhenKey(test_when).
  void See(const std::string& test_key, const std::string& test_when) {
    if (test_key > key) {
      key = test_key;
      when = test_when;
    }
  }
  void See(const std::string& test_when) { See(WhenKey(test_when), test_when); }
};

}  // namespace

Session SessionOfTest(int test_kind, std::string_view block_cp1251, std::string_view press_rows,
                      std::string_view frame_rows, std::string_view interruption_rows,
                      int bits_per_pixel, std::vector<ReadProblem>* problems) {
  Session s;
  s.test_kind = test_kind;
  s.bits_per_pixel = bits_per_pixel;
  std::vector<ReportBlock> blocks =
      ReadReportBlocks(block_cp1251, ReportFileName(test_kind), problems);
  s.presses = ReadPressRows(press_rows, PressRecordFileName(test_kind), false, problems);
  s.frames = ByLevel(ReadFrameRows(frame_rows, FrameRecordFileName(test_kind), false, problems));
  s.interruptions = ReadInterruptionRows(interruption_rows, InterruptionRecordFileName(test_kind),
                                         false, problems);
  if (!blocks.empty()) {
    s.has_block = true;
    s.block = blocks.front();
    s.subject = s.block.subject;
    s.when = s.block.when;
  } else if (!s.presses.empty()) {
    s.subject = s.presses.front().subject;
    s.when = s.presses.front().when;
  } else if (!s.frames.empty()) {
    s.subject = s.frames.front().subject;
    s.when = s.frames.front().when;
  }
  return s;
}

std::vector<ProtocolFile> ProtocolFiles(const Session& s, const std::string& report_dir,
                                        std::string_view summary_text,
                                        std::string_view subjects_text) {
  // A summary row or a row of the list that cannot be read is left out of the index and the
  // norms; tavrik-protocol names them.
  std::vector<ReadProblem> ignored;
  const SubjectList subjects = ReadSubjects(subjects_text, kSubjectsFile, &ignored);
  const std::string file = ProtocolFileName(s);
  const std::string test_name = TestName(s.test_kind);
  // Each row of the summary is taken into the index, the reference and the norms as it is read,
  // and only the subject's own rows of this test are kept: a large summary's rows are never all
  // held, nor read twice.
  ReferencePool pool(subjects);
  std::vector<IndexRow> index_rows;
  std::vector<SummaryRow> own;
  Newest newest;
  ForEachSummaryRow(summary_text, kSummaryFile, &ignored, [&](SummaryRow& r) {
    pool.Add(NormTestOf(r));
    index_rows.push_back(IndexRowOf(r));
    newest.See(index_rows.back().key, r.Get(kColumnWhen));
    if (r.Get(kColumnTest) == test_name && r.Get(kColumnSubject) == s.subject) {
      own.push_back(std::move(r));
    }
  });
  std::vector<const SummaryRow*> own_rows;
  for (const SummaryRow& r : own) own_rows.push_back(&r);
  SummaryRow row = MakeSummaryRow(s, file);
  // The test comes after every row of the summary.
  const NormTest test = NormTestOf(row);
  const Standing standing = pool.Place(test);
  pool.Add(test);
  index_rows.push_back(IndexRowOf(row));
  newest.See(row.Get(kColumnWhen));
  const int tests = static_cast<int>(index_rows.size());

  std::vector<ProtocolFile> out;
  // The file is looked at again under the writer's lock only where the text read above may be of
  // an earlier layout: a summary of today's never changes back.
  out.push_back({report_dir + kSummaryFile, kUtf8Bom + SummaryHeaderText(), SummaryRowText(row),
                 false, SummaryMayNeedUpgrade(summary_text) ? UpgradedSummary : nullptr});
  out.push_back({report_dir + kProtocolDir + "/" + file, "",
                 RenderProtocol(s, EarlierSessions(own_rows, s), standing), true});
  out.push_back({report_dir + kIndexFile, "", RenderIndex(std::move(index_rows)), true});
  AddNormFiles(pool, tests, newest.when, report_dir, &out);
  return out;
}

bool ReadWholeFile(const std::string& path, std::string* text) {
  text->clear();
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::u8path(path);
  if (!std::filesystem::exists(p, ec)) return !ec;
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  if (!in) return false;
  // In one read of the size the file has: a large summary is read at the disk's pace.
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  text->resize(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(text->data(), size);
  text->resize(static_cast<std::size_t>(in.gcount()));
  return !in.bad();
}

namespace {

using Programs = std::map<std::string, std::string>;

std::string ProgramKey(const std::string& test, const std::string& session_key) {
  return test + '\n' + session_key;
}

// The programs of the tests already summed up, by ProgramKey: the record files do not say which
// one ran.
Programs ReadPrograms(const std::string& report_dir, std::vector<ReadProblem>* problems) {
  Programs programs;
  std::string text;
  if (!ReadWholeFile(report_dir + kSummaryFile, &text)) {
    problems->push_back({kSummaryFile, 0, "не читается: программы прежних испытаний не известны"});
    return programs;
  }
  for (const SummaryRow& r : ReadSummary(text, kSummaryFile, problems)) {
    const std::string key = SessionKey(r.Get(kColumnSubject), r.Get(kColumnWhen));
    programs[ProgramKey(r.Get(kColumnTest), key)] = r.Get(kColumnProgram);
  }
  return programs;
}

// The tests of one kind from its report and record files, appended to `sessions` in the order
// they first appear there: blocks first, then records of tests whose block is not there.
void ReadKind(const std::string& report_dir, int kind, const Programs& programs,
              std::vector<Session>& sessions, std::vector<ReadProblem>* problems) {
  const std::string block_file = ReportFileName(kind), press_file = PressRecordFileName(kind),
                    frame_file = FrameRecordFileName(kind),
                    interruption_file = InterruptionRecordFileName(kind);
  std::string text;
  auto read = [&](const std::string& file) {
    if (!ReadWholeFile(report_dir + file, &text)) {
      problems->push_back({file, 0, "не читается: пропущен"});
      text.clear();
    }
    return text;
  };
  const std::vector<ReportBlock> blocks = ReadReportBlocks(read(block_file), block_file, problems);
  std::vector<PressRow> presses = ReadPressRows(read(press_file), press_file, true, problems);
  std::vector<FrameRow> frames = ReadFrameRows(read(frame_file), frame_file, true, problems);
  // Made only once a test of the kind had an interruption: a missing file reads as empty.
  std::vector<InterruptionRow> interruptions =
      ReadInterruptionRows(read(interruption_file), interruption_file, true, problems);
  std::map<std::string, std::size_t> at;  // each key to its session
  const std::size_t first = sessions.size();
  auto session_of = [&](const std::string& subject, const std::string& when) -> Session& {
    const auto [it, added] = at.emplace(SessionKey(subject, when), sessions.size());
    if (added) {
      Session s;
      s.test_kind = kind;
      s.subject = subject;
      s.when = when;
      const auto p = programs.find(ProgramKey(TestName(kind), it->first));
      if (p != programs.end()) s.bits_per_pixel = BitsPerPixelOfProgram(p->second);
      sessions.push_back(std::move(s));
    }
    return sessions[it->second];
  };
  for (const ReportBlock& b : blocks) {
    Session& s = session_of(b.subject, b.when);
    if (s.has_block) {
      problems->push_back({block_file, b.first_line,
                           "второй блок того же испытуемого с тем же временем: пропущен"});
      continue;
    }
    s.has_block = true;
    s.block = b;
  }
  for (PressRow& p : presses) {
    auto& into = session_of(p.subject, p.when).presses;
    into.push_back(std::move(p));
    // Its session says whose it is: a large folder need not hold the names once a row.
    into.back().subject = std::string();
    into.back().when = std::string();
  }
  presses = {};
  for (FrameRow& f : frames) session_of(f.subject, f.when).frames.push_back(std::move(f));
  for (InterruptionRow& r : interruptions) {
    session_of(r.subject, r.when).interruptions.push_back(std::move(r));
  }
  for (std::size_t i = first; i < sessions.size(); ++i) {
    sessions[i].frames = ByLevel(std::move(sessions[i].frames));
  }
}

// Every test of the folder, oldest first.
std::vector<Session> ReadSessions(const std::string& report_dir,
                                  std::vector<ReadProblem>* problems) {
  const Programs programs = ReadPrograms(report_dir, problems);
  std::vector<Session> sessions;
  for (const TestKindInfo& k : kTestKinds)
    ReadKind(report_dir, k.kind, programs, sessions, problems);
  std::stable_sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) {
    return WhenKey(a.when) < WhenKey(b.when);
  });
  return sessions;
}

// Makes the summary, the list of subjects when it is missing, the protocols, the norms
// and the index of `sessions` and hands each to `write`; the number of files.
int WriteSessions(const std::string& report_dir, std::vector<Session>& sessions,
                  const SubjectList& subjects, bool list_missing,
                  const std::function<void(const ProtocolFile&)>& write,
                  const std::function<void(int, int)>& progress,
                  std::vector<ReadProblem>* problems) {
  const int total = static_cast<int>(sessions.size());
  std::vector<SummaryRow> rows;
  rows.reserve(sessions.size());
  std::vector<std::string> files;
  std::string summary = kUtf8Bom + SummaryHeaderText();
  for (const Session& s : sessions) {
    files.push_back(ProtocolFileName(s));
    rows.push_back(MakeSummaryRow(s, files.back()));
    summary += SummaryRowText(rows.back());
  }
  // Earlier sessions through the rows of each subject and test.
  std::map<std::string, std::vector<const SummaryRow*>> by_subject;
  for (const SummaryRow& r : rows) {
    by_subject[r.Get(kColumnTest) + '\n' + r.Get(kColumnSubject)].push_back(&r);
  }
  // Every name once, in the order of the summary.
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const Session& s : sessions) {
    if (seen.insert(s.subject).second) names.push_back(s.subject);
  }
  if (subjects.used) {
    for (const std::string& name : names) {
      if (!subjects.Find(name))
        problems->push_back({kSubjectsFile, 0, "нет испытуемого «" + name + "»"});
    }
  }

  int made = 0;
  write({report_dir + kSummaryFile, "", std::move(summary), true});
  ++made;
  if (list_missing) {
    write({report_dir + kSubjectsFile, "", NewSubjectsText(names), true});
    ++made;
  }
  // Each test is placed among the tests before it, then joins them.
  ReferencePool pool(subjects);
  for (int i = 0; i < total; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    Session& s = sessions[at];
    const auto& mine = by_subject[TestName(s.test_kind) + '\n' + s.subject];
    const NormTest test = NormTestOf(rows[at]);
    write({report_dir + kProtocolDir + "/" + files[at], "",
           RenderProtocol(s, EarlierSessions(mine, s), pool.Place(test)), true});
    ++made;
    pool.Add(test);
    // Its rows are not needed again.
    s.presses = {};
    s.frames = {};
    s.interruptions = {};
    if (progress && ((i + 1) % 500 == 0 || i + 1 == total)) progress(i + 1, total);
  }
  Newest newest;
  for (const SummaryRow& r : rows) newest.See(r.Get(kColumnWhen));
  std::vector<ProtocolFile> norms;
  AddNormFiles(pool, total, newest.when, report_dir, &norms);
  for (const ProtocolFile& f : norms) {
    write(f);
    ++made;
  }
  write({report_dir + kIndexFile, "", RenderIndex(rows), true});
  return made + 1;
}

}  // namespace

int RebuildFolder(const std::string& report_dir,
                  const std::function<void(const ProtocolFile&)>& write,
                  const std::function<void(int, int)>& progress, std::vector<ReadProblem>* problems,
                  std::string* cause) {
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::u8path(report_dir), ec)) {
    *cause = "папки отчетов " + report_dir + " нет";
    return -1;
  }
  std::vector<Session> sessions = ReadSessions(report_dir, problems);
  const std::string list_path = report_dir + kSubjectsFile;
  const bool list_missing = !std::filesystem::exists(std::filesystem::u8path(list_path), ec);
  std::string list_text;
  if (!list_missing && !ReadWholeFile(list_path, &list_text)) {
    problems->push_back({kSubjectsFile, 0, "не читается: пол и возраст испытуемых не известны"});
  }
  const SubjectList subjects = ReadSubjects(list_text, kSubjectsFile, problems);
  return WriteSessions(report_dir, sessions, subjects, list_missing && !ec, write, progress,
                       problems);
}

}  // namespace tavrik::protocol
