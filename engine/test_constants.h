// The fixed numbers of the three tests: the table of the kinds (their names, files, menu buttons
// and the speed of every level), levels, cycles, flashes and the flash timing. ResetSession and
// StartLevel put them into the session record; the timing record sizes its buffers by them, so the
// two cannot drift apart.
#pragma once

#include <cstdint>

namespace tavrik {

// TestKind values (of the record's 16-bit Integer).
enum : std::int16_t {
  kTestCircular = 1,
  kTestLinear = 2,
  kTestFlash = 3,
};

constexpr int kLevelCount = 4;
constexpr int kCyclesPerLevel = 10;
constexpr int kFlashesPerLevel = 20;

// Flash clock units: the dark interval before a flash is kFlashDelayMin plus a random whole part
// of kFlashDelaySpread, the flash kFlashLengthMin plus one of kFlashLengthSpread.
constexpr int kFlashDelayMin = 200;
constexpr int kFlashDelaySpread = 100;
constexpr int kFlashLengthMin = 200;
constexpr int kFlashLengthSpread = 50;

// One kind of test. Whatever names, files, chooses or paces a kind reads it from kTestKinds.
struct TestKindInfo {
  std::int16_t kind;      // the TestKind value
  const char* name;       // as the protocol, the summary and the index name it (UTF-8)
  const char* file_stem;  // of its report and record files: "<stem>.txt", "<stem>.csv", …
  int menu_button;        // the menu button that chooses it, 1 to kTestKindCount from the top
  // Phase step per frame of levels 1 to kLevelCount (at level - 1): degrees per frame for the
  // moving tests, flash clock units for the flash test.
  double speed[kLevelCount];
};

// In TestKind order, which a rebuilt summary keeps for the tests of one second.
constexpr TestKindInfo kTestKinds[] = {
    {kTestCircular, "Круговая", "Круговая", 2, {1.5, 2, 2.5, 3}},
    {kTestLinear, "Линейная", "Линейная", 1, {3, 4, 5, 6}},
    {kTestFlash, "Вспышка", "Вспышка", 3, {4, 6, 8, 10}},
};
constexpr int kTestKindCount = static_cast<int>(sizeof kTestKinds / sizeof kTestKinds[0]);

// The entry of the TestKind value `kind`; null for a value that is no kind.
constexpr const TestKindInfo* FindTestKind(int kind) {
  for (const TestKindInfo& k : kTestKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

// The kind that menu button `button` chooses; null for a number that is no button.
constexpr const TestKindInfo* TestKindOfButton(int button) {
  for (const TestKindInfo& k : kTestKinds) {
    if (k.menu_button == button) return &k;
  }
  return nullptr;
}

namespace detail {

constexpr bool EachButtonChoosesOneKind() {
  for (int button = 1; button <= kTestKindCount; ++button) {
    int kinds = 0;
    for (const TestKindInfo& k : kTestKinds) kinds += k.menu_button == button ? 1 : 0;
    if (kinds != 1) return false;
  }
  return true;
}

constexpr int Ceil(double x) {
  const int i = static_cast<int>(x);
  return i < x ? i + 1 : i;
}
constexpr int Max(int a, int b) {
  return a > b ? a : b;
}

}  // namespace detail

static_assert(detail::EachButtonChoosesOneKind(), "each menu button chooses one kind");

// The most frames a level of `test_kind` can run at `speed`. A moving cycle ends in the frame in
// which the phase reaches a whole turn; a flash ends in the first frame in which its clock passes
// the flash's end, which lies at most at the longest dark interval plus the longest flash.
constexpr int LongestLevelFrames(int test_kind, double speed) {
  if (test_kind == kTestFlash) {
    const int longest_flash =
        kFlashDelayMin + kFlashDelaySpread - 1 + kFlashLengthMin + kFlashLengthSpread - 1;
    return kFlashesPerLevel * (static_cast<int>(longest_flash / speed) + 1);
  }
  return kCyclesPerLevel * detail::Ceil(360 / speed);
}

// The longest level of any test: the first level of the flash test, 20 flashes of up to 138
// frames (the circular test's first level takes 2400).
constexpr int LongestLevelFrames() {
  int most = 0;
  for (const TestKindInfo& k : kTestKinds) {
    for (const double speed : k.speed) most = detail::Max(most, LongestLevelFrames(k.kind, speed));
  }
  return most;
}

}  // namespace tavrik
