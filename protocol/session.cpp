// A test's verdict on its own timing, its hits and its protocol's file name.
#include "protocol/session.h"

#include "protocol/csv.h"

namespace tavrik::protocol {

// FindTestKind gives null for a value that is no kind, and that case returns an empty name instead
// of dereferencing.
std::string TestName(int test_kind) {
  const TestKindInfo* kind = FindTestKind(test_kind);
  return kind ? kind->name : "";
}

std::string ProgramName(int bits_per_pixel) {
  // Any depth other than 16 or 32, including 0 for not known, gives an empty program name.
  return bits_per_pixel == 16 ? "Tavrik1" : bits_per_pixel == 32 ? "Tavrik2" : "";
}

// Inverts ProgramName by trying both depths in turn; a name that matches neither gives 0.
int BitsPerPixelOfProgram(const std::string& program) {
  for (const int bits : {16, 32}) {
    if (program == ProgramName(bits)) return bits;
  }
  return 0;
}

TimingVerdict JudgeTiming(const Session& s) {
  TimingVerdict v;
  // With no frame rows, recorded and clean both stay false, doubtful stays empty and only the
  // summary is set.
  v.recorded = !s.frames.empty();
  if (!v.recorded) {
    v.summary = "нет записи кадров";
    return v;
  }
  std::vector<int> doubtful_levels;
  bool one_pacing = true;
  for (const FrameRow& f : s.frames) {
    v.dropped += f.dropped;
    // Only a positive rate overwrites, so a later row with 0 does not erase a rate an earlier
    // level found.
    if (f.display_hz > 0) v.display_hz = f.display_hz;
    // Each row is compared with the first; a single difference leaves pacing empty.
    if (f.pacing != s.frames.front().pacing) one_pacing = false;
    const bool measuring = PacedByMeasuring(f.pacing);
    // The flag is pushed before the clean rows continue, so doubtful keeps one entry per frame
    // row, aligned with frames.
    v.doubtful.push_back(f.dropped > 0 || measuring);
    if (!v.doubtful.back()) continue;
    doubtful_levels.push_back(f.level);
    std::string why;
    // The reasons are joined with "; ": a level that dropped 3 frames and was paced by measuring
    // gets both, the drop first.
    if (f.dropped > 0) why = "пропущено кадров: " + std::to_string(f.dropped);
    if (measuring) {
      why +=
          (why.empty() ? "" : "; ") + std::string("темп задавало ") + kPacingMeasuring + " экрана";
    }
    v.warnings.push_back("Уровень " + std::to_string(f.level) + ": " + why);
  }
  if (one_pacing) v.pacing = s.frames.front().pacing;
  v.clean = doubtful_levels.empty();
  if (v.clean) {
    v.summary = kTimingClean;
  } else {
    // Doubtful levels are listed in frame order: levels 2 and 5 give "уровни 2, 5: возможны
    // неточности"; a single level uses the singular word.
    v.summary = doubtful_levels.size() == 1 ? "уровень" : "уровни";
    for (std::size_t i = 0; i < doubtful_levels.size(); ++i) {
      v.summary += (i ? ", " : " ") + std::to_string(doubtful_levels[i]);
    }
    v.summary += ": возможны неточности";
  }
  return v;
}

std::string ProtocolFileName(const Session& s) {
  std::string name;
  for (const char c : s.subject) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes below 32 and the Windows-forbidden characters become '_'; bytes of 128 and above pass,
    // so UTF-8 letters stay.
    const bool forbidden = u < 32 || std::string("<>:\"/\\|?*").find(c) != std::string::npos;
    name += forbidden ? '_' : c;
  }
  if (name.size() > 150) {
    // Not inside a UTF-8 sequence.
    std::size_t cut = 150;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    // Continuation bytes have the form 10xxxxxx. If byte 150 continues a two-byte letter that
    // begins at 149, cut backs off to 149 and the name keeps 149 bytes.
    name.resize(cut);
  }
  // The trim below runs on the joined stem, so an empty name or an empty test name leaves trailing
  // blanks that are removed there.
  std::string stem = TestName(s.test_kind) + " " + SortableWhen(s.when) + " " + name;
  // Windows drops trailing dots and blanks from a name, so two names could meet as one.
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
  return stem + ".html";
}

void CountHits(const Session& s, int hits[2][kLevelCount + 1]) {
  for (int hand = 0; hand < 2; ++hand) {
    // Every cell, level 0 included, is zeroed for both hands even without a block, so the caller's
    // array need not be initialised.
    for (int level = 0; level <= kLevelCount; ++level) hits[hand][level] = 0;
    if (!s.has_block) continue;
    for (int level = 1; level <= kLevelCount; ++level) {
      for (int cycle = 0; cycle < kCyclesPerLevel; ++cycle) {
        // The block is indexed from level 0 while the output leaves cell 0 for the whole-test
        // total.
        const int hit = s.block.hits[hand][level - 1][cycle];
        hits[hand][level] += hit;
        hits[hand][0] += hit;
      }
    }
  }
}

}  // namespace tavrik::protocol
