// A level whose window lost the keyboard: it stops, the session goes back to exactly the state
// before the Space that started the level, and the next Space runs the level again. Whole tests
// are played through the keyboard handlers on a fake clock by a subject with a fixed plan, once
// with an interruption and once without; the report block and the press record of the two must
// be the same.
#include "engine/interruption.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "codepage/cp1251.h"
#include "engine/geometry.h"
#include "engine/level.h"
#include "engine/session_state.h"
#include "engine/stimulus.h"
#include "input/hand_keys.h"
#include "input/handlers.h"
#include "report/record.h"
#include "report/report.h"
#include "testkit/fake_services.h"
#include "testkit/shipped_layout.h"

namespace tavrik {
namespace {

// Every field of the session that a test's progress can change, one per line, so that a
// difference names its field. The services, the state kept for a rollback, the interruptions, the
// clocks and the mouse are left out: they are not the test's.
std::string StateText(const SessionState& s) {
  std::ostringstream o;
  o.precision(17);
#define FIELD(name) o << #name " " << s.name << "\n"
  FIELD(ScreenState);
  FIELD(MenuLevel);
  FIELD(TestKind);
  FIELD(Running);
  FIELD(Level);
  FIELD(LevelCount);
  FIELD(Cycle);
  FIELD(CyclesPerLevel);
  FIELD(FlashesPerLevel);
  FIELD(Phase);
  FIELD(Angle);
  FIELD(Pi);
  FIELD(Speed);
  FIELD(Direction);
  FIELD(FlashOn);
  FIELD(FlashNumber);
  FIELD(FlashStart);
  FIELD(FlashEnd);
  FIELD(FlashDelayMin);
  FIELD(FlashDelaySpread);
  FIELD(FlashLengthMin);
  FIELD(FlashLengthSpread);
  FIELD(LeftLatch);
  FIELD(RightLatch);
  FIELD(LeftKeyHeld);
  FIELD(RightKeyHeld);
  FIELD(LeftHitsLevel);
  FIELD(RightHitsLevel);
  FIELD(LeftHitsTotal);
  FIELD(RightHitsTotal);
  FIELD(LevelFrameShown);
  FIELD(RowIndex);
  FIELD(ColIndex);
  FIELD(TargetX);
  FIELD(TargetY);
  FIELD(BallX);
  FIELD(BallY);
  FIELD(LeftFrameX);
  FIELD(RightFrameX);
  FIELD(IndicatorCell);
  FIELD(PointerX);
  FIELD(PointerY);
  FIELD(TextCharIndex);
  FIELD(ReportLine);
#undef FIELD
  o << "SubjectName " << Cp1251ToUtf8(s.SubjectName) << "\n";
  o << "DirectionTable";
  for (const Integer d : s.DirectionTable) o << " " << d;
  o << "\n";
  for (int level = 1; level <= kLevelCount; ++level) {
    o << "LeftResults(" << level << ")";
    for (int cycle = 1; cycle <= kCyclesPerLevel; ++cycle) o << "," << s.LeftResults[level][cycle];
    o << "\nRightResults(" << level << ")";
    for (int cycle = 1; cycle <= kCyclesPerLevel; ++cycle) o << "," << s.RightResults[level][cycle];
    o << "\n";
  }
  const TimingRecord& t = s.Timing;
  o << "Timing presses " << t.press_count << " lost " << t.presses_lost << " pending "
    << int{t.shown_pending_level} << "\n";
  for (int i = 0; i < t.press_count; ++i) {
    const PressMark& p = t.presses[static_cast<std::size_t>(i)];
    o << "  press " << p.down_ns << " " << p.frames_composed << " " << int{p.level} << " "
      << int{p.hand} << " " << static_cast<int>(p.answer) << "\n";
  }
  for (const LevelTiming& l : t.levels) {
    o << "Timing level frames " << l.frames_composed << "\n";
    for (int i = 0; i < l.Stored(); ++i) {
      const FrameMark& m = l.frames[static_cast<std::size_t>(i)];
      o << "  frame " << m.shown_ns << " " << m.phase << " " << m.cycle << " " << int{m.flash_on}
        << " " << int{m.direction} << "\n";
    }
  }
  return o.str();
}

// Plays a test as the frame loop and the keyboard would: the handlers between frames, then the
// frame composed (stimulus and target frames placed, one step of the level) and shown a period
// later. The subject answers the passes its plan names as soon as the ball is inside the frame
// (flashes after 12 frames), and nothing else.
class Player {
 public:
  explicit Player(Integer kind) {
    ResetSession(s);
    fakes = testkit::InstallFakes(s);
    fakes->now = LocalTime{2026, 12, 13, 10, 0, 0, 0};
    testkit::UseShippedLayout(s);
    // Each level draws from a generator started afresh, so that a level run again draws what it
    // drew the first time, and a test without the interruption draws the same.
    s.services.Rnd = [this]() { return std::uniform_real_distribution<double>(0, 1)(gen); };
    s.services.Randomize = [this](double) { gen.seed(777); };
    s.services.WriteReport = [this](SessionState& done) {
      block = BuildReportBlock(done, fakes->now);
      press_rows = BuildPressRows(done, fakes->now);
      interruptions = done.Interruptions;
    };
    s.TestKind = kind;
    s.MenuLevel = kMenuLevelName;
    s.ScreenState = kScreenNameEntry;
    s.SubjectName = Utf8ToCp1251("Иван Петров");
    gen.seed(555);
    KeyPress(s, kCodeEnter);
    Frame();
  }

  void Frame() {
    PlaceStimulus(s);
    PlaceTargetFrames(s);
    s.LevelFrameShown = 1;
    StepOneFrame(s);
    clock += kNominalFramePeriodNs;
    FrameShown(s, clock, FramePacing{FramePacing::Kind::kTimer, 1, 0});
  }

  // Passes the subject answers: every third one is let go, the rest are answered.
  static bool Planned(int level, int cycle, int hand) { return (level + cycle + hand) % 3 != 0; }

  void Press(std::int8_t hand) {
    s.KeyDownNs = clock + 4'000'000;
    s.KeyRepeat = 0;
    KeyPress(s, hand == kHandLeft ? kLeftHandKey.code : kRightHandKey.code);
  }

  // A key pressed is let go a frame later.
  void Release() {
    if (held) KeyUp(s, 1, 0);
    held = false;
  }

  // After a frame is shown.
  void Answer() {
    Release();
    if (ShownScreen(s) != Screen::kRunning) return;
    for (const std::int8_t hand : {kHandLeft, kHandRight}) {
      const bool left = hand == kHandLeft;
      const bool in_frame = left ? s.BallX <= s.LeftFrameX + s.FrameCellWidth
                                 : s.BallX >= s.RightFrameX - s.FrameCellWidth;
      const auto pass = std::make_tuple(int{s.Level}, int{s.Cycle}, int{s.FlashNumber}, hand);
      if (!in_frame || !Planned(s.Level, s.Cycle, hand) || answered.count(pass)) continue;
      if (s.TestKind == kTestFlash && (s.FlashOn == 0 || ++waited[hand] < 12)) continue;
      waited[hand] = 0;
      answered.insert(pass);
      Press(hand);
      held = true;
    }
  }

  void Space() {
    Release();
    gen.seed(555);
    KeyPress(s, kCodeSpace);
    answered.clear();
    waited[0] = waited[1] = 0;
  }

  // Space, then running frames until the level is done or `frames` of it are shown.
  void RunLevel(int frames = -1) {
    Space();
    for (int shown = 0; shown != frames && ShownScreen(s) == Screen::kRunning; ++shown) {
      Frame();
      Answer();
    }
    if (frames < 0) Frame();  // the level done on the screen
  }

  void Finish() {
    while (ShownScreen(s) != Screen::kTestDone) RunLevel();
    KeyPress(s, kCodeSpace);
  }

  SessionState s;
  std::shared_ptr<testkit::FakeServices> fakes;
  std::int64_t clock = 1'000'000'000'000;
  std::mt19937 gen;
  std::set<std::tuple<int, int, int, int>> answered;
  int waited[2] = {0, 0};
  bool held = false;
  std::string block, press_rows;
  std::vector<Interruption> interruptions;
};

const char* KindName(Integer kind) {
  return kind == kTestCircular ? "circular" : kind == kTestLinear ? "linear" : "flash";
}

// Where in a level the keyboard goes.
enum class Moment {
  kWithTheSpace,  // in the same pump as the Space, before any frame of the run
  kFirstFrame,    // after the first running frame
  kMidCycle,      // halfway through the third cycle
  kLatchClosed,   // right after a press closed a hand's latch
  kKeyHeld,       // a hand key down and not yet up
  kLastFrame,     // before the frame that would end the level
};

const char* MomentName(Moment m) {
  switch (m) {
    case Moment::kWithTheSpace:
      return "with the Space";
    case Moment::kFirstFrame:
      return "after the first frame";
    case Moment::kMidCycle:
      return "mid-cycle";
    case Moment::kLatchClosed:
      return "a latch closed";
    case Moment::kKeyHeld:
      return "a key held";
    case Moment::kLastFrame:
      return "in the last frame";
  }
  return "?";
}

// Runs the level of `p` up to `moment` without finishing it.
void RunUpTo(Player& p, Moment moment) {
  p.Space();
  auto step = [&p]() {
    p.Frame();
    p.Answer();
  };
  switch (moment) {
    case Moment::kWithTheSpace:
      return;
    case Moment::kFirstFrame:
      step();
      return;
    case Moment::kMidCycle: {
      const int half_cycle = p.s.TestKind == kTestFlash ? 150 : static_cast<int>(180 / p.s.Speed);
      while (p.s.Cycle < 3) step();
      for (int i = 0; i < half_cycle; ++i) step();
      return;
    }
    case Moment::kLatchClosed:
    case Moment::kKeyHeld: {
      const int before = p.s.Timing.press_count;
      while (p.s.Timing.press_count == before) step();
      EXPECT_TRUE(p.s.LeftLatch > 0 || p.s.RightLatch > 0);
      if (moment == Moment::kKeyHeld) {
        EXPECT_TRUE(p.s.LeftKeyHeld == 1 || p.s.RightKeyHeld == 1);
      } else {
        p.Release();
      }
      return;
    }
    case Moment::kLastFrame: {
      // The level ends in the frame whose step passes the last cycle: stop one frame short.
      while (true) {
        if (p.s.Cycle < p.s.CyclesPerLevel) {
          step();
          continue;
        }
        SessionState probe = p.s;
        PlaceStimulus(probe);
        PlaceTargetFrames(probe);
        probe.LevelFrameShown = 1;
        StepOneFrame(probe);
        if (ShownScreen(probe) != Screen::kRunning) return;
        step();
      }
    }
  }
}

bool KeyboardLostAt(Player& p, KeyboardLoss cause) {
  return InterruptLevel(p.s, cause, p.clock);
}

// The lines of two state texts that differ, as "expected | actual"; empty when they agree.
std::string Differences(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected), b(actual);
  std::string la, lb, out;
  int shown = 0;
  while (true) {
    const bool more_a = static_cast<bool>(std::getline(a, la));
    const bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a && !more_b) break;
    if (!more_a) la = "(none)";
    if (!more_b) lb = "(none)";
    if (la != lb && ++shown <= 12) out += la + "  |  " + lb + "\n";
  }
  return out;
}

TEST(InterruptionTest, ALevelStoppedGoesBackToItsSpaceAndIsRunAgainWhole) {
  struct Case {
    Integer kind;
    int level;
    Moment moment;
  };
  const Case cases[] = {
      {kTestLinear, 1, Moment::kWithTheSpace},   {kTestLinear, 2, Moment::kFirstFrame},
      {kTestLinear, 2, Moment::kMidCycle},       {kTestLinear, 3, Moment::kLatchClosed},
      {kTestLinear, 4, Moment::kKeyHeld},        {kTestLinear, 4, Moment::kLastFrame},
      {kTestCircular, 1, Moment::kMidCycle},     {kTestCircular, 2, Moment::kKeyHeld},
      {kTestCircular, 4, Moment::kLastFrame},    {kTestFlash, 1, Moment::kFirstFrame},
      {kTestFlash, 1, Moment::kLatchClosed},     {kTestFlash, 3, Moment::kMidCycle},
      {kTestFlash, 4, Moment::kKeyHeld},         {kTestFlash, 4, Moment::kLastFrame},
      {kTestCircular, 3, Moment::kWithTheSpace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + ", level " + std::to_string(c.level) + ", " +
                 MomentName(c.moment));
    Player clean(c.kind);
    clean.Finish();

    Player p(c.kind);
    for (int level = 1; level < c.level; ++level) p.RunLevel();
    const std::string before_space = StateText(p.s);
    const Integer hits_before = p.s.LeftHitsTotal + p.s.RightHitsTotal;
    RunUpTo(p, c.moment);
    ASSERT_EQ(ShownScreen(p.s), Screen::kRunning);
    const int frames = p.s.Timing.levels[static_cast<std::size_t>(c.level - 1)].frames_composed;
    const int presses = p.s.Timing.press_count;
    const Integer cycle = p.s.Cycle;

    EXPECT_TRUE(KeyboardLostAt(p, KeyboardLoss::kFocusLost));
    EXPECT_EQ(Differences(before_space, StateText(p.s)), "");
    EXPECT_EQ(p.s.LeftHitsTotal + p.s.RightHitsTotal, hits_before);
    EXPECT_EQ(ShownScreen(p.s), c.level == 1 ? Screen::kReady : Screen::kLevelDone);
    ASSERT_EQ(p.s.Interruptions.size(), 1u);
    const Interruption& run = p.s.Interruptions[0];
    EXPECT_EQ(run.level, c.level);
    EXPECT_EQ(run.cycle, cycle);
    EXPECT_EQ(run.frames, frames);
    EXPECT_EQ(run.presses, presses - p.s.Timing.press_count);
    EXPECT_EQ(run.back_ns, -1);

    // The keyboard back, a few frames of the screen of the Space, and the level run again.
    p.clock += 2'500'000'000;
    KeyboardRegained(p.s, p.clock);
    EXPECT_EQ(p.s.Interruptions[0].back_ns - p.s.Interruptions[0].lost_ns, 2'500'000'000);
    for (int i = 0; i < 3; ++i) p.Frame();
    p.Finish();
    EXPECT_EQ(Cp1251ToUtf8(p.block), Cp1251ToUtf8(clean.block));
    EXPECT_EQ(p.press_rows, clean.press_rows);
    EXPECT_EQ(p.interruptions.size(), 1u);
    EXPECT_EQ(ShownScreen(p.s), Screen::kMenu);
    EXPECT_TRUE(p.s.Interruptions.empty()) << "the reset after the report forgets them";
  }
}

// The window had the keyboard again for a moment only: it asked for it once after the stop, and
// the window that had taken it took it back at once (under Wine without a window manager the
// request wins for a frame). The stopped run's time without the keyboard goes on until the window
// has it for good; a loss once the level has run again is no part of it.
TEST(InterruptionTest, TheTimeWithoutTheKeyboardRunsUntilItIsBackForGood) {
  Player p(kTestLinear);
  p.RunLevel();
  RunUpTo(p, Moment::kMidCycle);
  const std::int64_t lost = p.clock;
  ASSERT_TRUE(KeyboardLostAt(p, KeyboardLoss::kFocusLost));
  p.clock += 16'000'000;
  KeyboardRegained(p.s, p.clock);
  p.clock += 50'000'000;
  EXPECT_FALSE(KeyboardLostAt(p, KeyboardLoss::kFocusLost));
  p.Frame();
  p.clock += 4'000'000'000;
  const std::int64_t back = p.clock;
  KeyboardRegained(p.s, back);
  ASSERT_EQ(p.s.Interruptions.size(), 1u);
  EXPECT_EQ(p.s.Interruptions[0].lost_ns, lost);
  EXPECT_EQ(p.s.Interruptions[0].back_ns, back);

  p.RunLevel();
  ASSERT_EQ(ShownScreen(p.s), Screen::kLevelDone);
  p.clock += 1'000'000'000;
  EXPECT_FALSE(KeyboardLostAt(p, KeyboardLoss::kHidden));
  p.clock += 1'000'000'000;
  KeyboardRegained(p.s, p.clock);
  ASSERT_EQ(p.s.Interruptions.size(), 1u);
  EXPECT_EQ(p.s.Interruptions[0].back_ns, back);
}

}  // namespace
}  // namespace tavrik
