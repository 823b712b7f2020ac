// The rows of the timing record files.
#include "report/record.h"

#include <vector>

#include "codepage/cp1251.h"
#include "protocol/csv.h"
#include "protocol/records.h"
#include "report/report.h"

namespace tavrik {

namespace {

using protocol::DecimalText;

// The record's fields are quoted and joined as the protocol's reader reads them back.
std::string Field(const std::string& text) {
  return protocol::CsvField(text);
}

// Each row's text ends its own line (the headers built here carry their CR LF this way), so the
// rows below are joined end to end with nothing between them.
std::string Row(const std::vector<std::string>& fields) {
  return protocol::CsvRowText(fields);
}

// A trial not yet judged, and any value outside the three cases, gives an empty field.
const char* AnswerText(Answer a) {
  switch (a) {
    case Answer::kHit:
      return protocol::OutcomeText(protocol::Outcome::kHit);
    case Answer::kMiss:
      return protocol::OutcomeText(protocol::Outcome::kMiss);
    case Answer::kLatched:
      return protocol::OutcomeText(protocol::Outcome::kLatched);
    case Answer::kNotJudged:
      break;
  }
  return "";
}

// The subject's name is kept in Windows-1251 and converted to UTF-8 for these UTF-8 files; the
// trailing ";" makes the first field of the following Row the next column.
std::string RecordBase(const SessionState& s, const LocalTime& now) {
  return Field(Cp1251ToUtf8(s.SubjectName)) + ";" + Field(FormatReportDateTime(now)) + ";";
}

}  // namespace

std::string PressRecordHeader() {
  return Row(protocol::PressHeader());
}

std::string FrameRecordHeader() {
  return Row(protocol::FrameHeader());
}

std::string InterruptionRecordHeader() {
  return Row(protocol::InterruptionHeader());
}

std::string BuildPressRows(const SessionState& s, const LocalTime& now) {
  const std::string base = RecordBase(s, now);
  // The moments of each hand, per level, worked out once.
  std::vector<StimulusMoment> moments[kLevelCount][2];
  // Stimulus moments depend only on level, test kind and hand, so they are computed once here
  // rather than once per press; the hand values index a two-element array.
  for (int level = 0; level < kLevelCount; ++level) {
    for (const std::int8_t hand : {kHandLeft, kHandRight}) {
      moments[level][hand] =
          StimulusMoments(s.Timing.levels[static_cast<std::size_t>(level)], s.TestKind, hand);
    }
  }
  std::string rows;
  for (int i = 0; i < s.Timing.press_count; ++i) {
    const PressMark& p = s.Timing.presses[static_cast<std::size_t>(i)];
    // Only the first press_count presses are read; a press whose level lies outside 1..kLevelCount
    // is dropped, which keeps p.level - 1 inside the levels array.
    if (p.level < 1 || p.level > kLevelCount) continue;
    const LevelTiming& level = s.Timing.levels[static_cast<std::size_t>(p.level - 1)];
    const PressTiming t = TimePress(level, moments[p.level - 1][p.hand], p);
    // An untimed press leaves the time empty, and one without a deviation leaves both deviation
    // fields empty, so the column count stays the same on every row.
    rows +=
        base + Row({std::to_string(p.level), std::to_string(t.cycle),
                    protocol::HandText(p.hand == kHandLeft ? protocol::kLeft : protocol::kRight),
                    AnswerText(p.answer), std::to_string(t.frame),
                    t.timed ? DecimalText(t.time_ms, 1) : "",
                    t.deviates ? DecimalText(t.deviation_ms, 1) : "",
                    t.deviates ? DecimalText(t.deviation_frames, 2) : "",
                    protocol::ShortestDecimalText(t.phase)});
  }
  return rows;
}

std::string BuildFrameRows(const SessionState& s, const LocalTime& now) {
  const std::string base = RecordBase(s, now);
  std::string rows;
  for (int level = 1; level <= kLevelCount; ++level) {
    const LevelTiming& l = s.Timing.levels[static_cast<std::size_t>(level - 1)];
    const LevelPace pace = PaceLevel(l);
    // With a single interval the mean and maximum are written but the spread is left empty, since
    // it needs at least two intervals.
    const bool measured = pace.intervals > 0;
    rows +=
        base + Row({std::to_string(level), std::to_string(pace.frames),
                    l.last_pacing.display_hz > 0 ? DecimalText(l.last_pacing.display_hz, 2) : "",
                    Field(protocol::PacingText(l.first_pacing, l.last_pacing)),
                    measured ? DecimalText(pace.mean_ms, 1) : "",
                    pace.intervals >= 2 ? DecimalText(pace.sd_ms, 1) : "",
                    measured ? DecimalText(pace.max_ms, 1) : "",
                    measured ? std::to_string(pace.dropped) : ""});
  }
  return rows;
}

std::string BuildInterruptionRows(const SessionState& s, const LocalTime& now) {
  const std::string base = RecordBase(s, now);
  std::string rows;
  // Counts runs per level and is indexed by the level itself, so slot 0 is unused; runs at levels
  // 2, 2, 3 are numbered 1, 2, 1.
  int of_level[kLevelCount + 1] = {};
  for (const Interruption& run : s.Interruptions) {
    if (run.level < 1 || run.level > kLevelCount) continue;
    // Both stamps must be set and in order; for example, lost at 1.5e9 ns and back at 4.0e9 ns
    // gives 2.5 s, written to one decimal.
    const bool timed = run.lost_ns >= 0 && run.back_ns >= run.lost_ns;
    rows += base + Row({std::to_string(run.level), std::to_string(++of_level[run.level]),
                        protocol::KeyboardLossText(run.cause), std::to_string(run.cycle),
                        std::to_string(run.frames), std::to_string(run.presses),
                        timed ? DecimalText(static_cast<double>(run.back_ns - run.lost_ns) / 1e9, 1)
                              : ""});
  }
  return rows;
}

}  // namespace tavrik
