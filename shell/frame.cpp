// One frame of the program: the whole screen composed afresh from the session record, by a step of
// its own for each screen that ShownScreen names, each in a fixed order (later items cover earlier
// ones), then one step of a running level. Where the stimulus and the target frames stand is the
// engine's to say (engine/geometry.h); the composition asks just before it draws them, and only
// draws. The menu buttons' places are left behind for the mouse.
#include "shell/frame.h"

#include <cmath>
#include <string>

#include "codepage/cp1251.h"
#include "engine/geometry.h"
#include "engine/stimulus.h"
#include "engine/timing_record.h"
#include "shell/text.h"

namespace tavrik {
namespace {

// The screen's texts in the font's code page, converted once.
struct ScreenTexts {
  std::string done = Utf8ToCp1251("Готово!");
  std::string cycle = Utf8ToCp1251("Цикл:");
  std::string level = Utf8ToCp1251("Уровень ");
  std::string passed = Utf8ToCp1251(" пройден");
  std::string finished = Utf8ToCp1251("Проверка завершена");
  std::string press_to_start = Utf8ToCp1251("Для старта нажмите ПРОБЕЛ");
  std::string press = Utf8ToCp1251("Нажмите ПРОБЕЛ");
  std::string keys_hint = Utf8ToCp1251("Слева-Й         Справа-Ъ");
  std::string your_name = Utf8ToCp1251("Ваше имя?");
  std::string choose = Utf8ToCp1251("Выберите проверку");
  std::string quit_hint = Utf8ToCp1251("Выход из программы - Эскейп");
};

const ScreenTexts& Texts() {
  static const ScreenTexts texts;
  return texts;
}

void SetRect(Rect& r, double left, double top, double width, double height) {
  // Right and bottom are measured from the edges already rounded.
  r.Left = RoundToInt32(left);
  r.Top = RoundToInt32(top);
  r.Right = RoundToInt32(r.Left + width);
  r.Bottom = RoundToInt32(r.Top + height);
}

void Blit(Form1& f, double x, double y, const SpriteSurface& sprite) {
  f.display.BltFast(RoundToInt32(x), RoundToInt32(y), sprite);
}

// One hand's indicator at `x`, with its percentage at `text_x`: the hits as a share of all the
// trials of the test. Off the test's screens nothing is drawn, but the source rectangle is cut as
// for the test.
void DrawIndicator(Form1& f, bool shown, Integer cell, Integer hits, double x, int text_x) {
  SessionState& s = f.s;
  Rect& r = f.display.SpriteRect;
  s.IndicatorCell = cell;
  const int total = s.CyclesPerLevel * s.LevelCount;
  const double fill_top = (total - hits) * (static_cast<double>(s.IndicatorHeight) / total);
  // The lower part of the fill cell, in proportion to the hits; the cover goes over it.
  r.Left = RoundToInt32((s.IndicatorCell + 1) * static_cast<double>(s.IndicatorCellWidth));
  r.Top = RoundToInt32(fill_top);
  r.Right = RoundToInt32(r.Left + static_cast<double>(s.IndicatorCellWidth));
  r.Bottom = RoundToInt32(s.IndicatorHeight);
  if (shown) Blit(f, x, fill_top + 40, f.IndicatorSprite);
  SetRect(r, s.IndicatorCell * static_cast<double>(s.IndicatorCellWidth), 0, s.IndicatorCellWidth,
          s.IndicatorHeight);
  if (!shown) return;
  Blit(f, x, 40, f.IndicatorSprite);
  DrawText(f, SignPlace(static_cast<long>(std::floor(100 * (double(hits) / total)))), text_x, 50,
           0);
}

// Mouse positions arrive as reported, however far off the screen; this keeps the conversion to
// a whole number defined.
int FloorToInt(double value) {
  if (!(value > -1e9)) return -1000000000;
  if (value > 1e9) return 1000000000;
  return static_cast<int>(std::floor(value));
}

// Every screen is drawn in the same layers: the ball, the top line (the cycle, or "Готово!"), the
// board (target frames, strips, indicators), then the screen's own texts and, on the menu, its
// buttons and pointer.
// Only the test's screens show the ball, the target frames and the indicators; the others still
// place them and cut the source rectangle for them, so that the record and the rectangle are left
// as every screen leaves them.

// The ball, at the stimulus of this frame.
void DrawBall(Form1& f, bool shown) {
  SessionState& s = f.s;
  PlaceStimulus(s);
  SetRect(f.display.SpriteRect, 0, 0, s.BallWidth, s.BallHeight);
  if (!shown) return;
  Blit(f, s.BallX, s.BallY, f.BallSprite);
  s.LevelFrameShown = 1;
}

// The target frames, each in its pressed form while its hand's key is held; the strips, on every
// screen: four across the screen, two in the gap between the target frames; the two indicators.
void DrawBoard(Form1& f, bool shown) {
  SessionState& s = f.s;
  Rect& r = f.display.SpriteRect;
  PlaceTargetFrames(s);
  const double top = TargetFrameTop(s);
  SetRect(r, s.LeftKeyHeld * static_cast<double>(s.FrameCellWidth), 0, s.FrameCellWidth,
          s.FrameHeight);
  if (shown) Blit(f, s.LeftFrameX, top, f.FrameSprite);
  SetRect(r, s.RightKeyHeld * static_cast<double>(s.FrameCellWidth), 0, s.FrameCellWidth,
          s.FrameHeight);
  if (shown) Blit(f, s.RightFrameX, top, f.FrameSprite);

  SetRect(r, 0, 0, s.StripWidth, s.StripHeight);
  Blit(f, 0, top - s.StripHeight, f.StripSprite);
  Blit(f, 0, top - 2.0 * s.StripHeight, f.StripSprite);
  Blit(f, 0, top + s.StripHeight, f.StripSprite);
  Blit(f, 0, top + 2.0 * s.StripHeight, f.StripSprite);
  SetRect(r, 0, 0, s.RightFrameX - s.LeftFrameX - s.FrameCellWidth - 1, s.StripHeight);
  Blit(f, s.LeftFrameX + s.FrameCellWidth, top, f.StripSprite);
  Blit(f, s.LeftFrameX + s.FrameCellWidth, s.CenterY + s.StripHeight, f.StripSprite);

  DrawIndicator(f, shown, 0, s.LeftHitsTotal, 10, 25);
  DrawIndicator(f, shown, 2, s.RightHitsTotal, 790 - static_cast<double>(s.IndicatorCellWidth),
                695);
}

// Hits of the level, per hand, in the bottom corners of the test's screens.
void DrawLevelCounts(Form1& f) {
  const SessionState& s = f.s;
  const std::string of = "-" + std::to_string(s.CyclesPerLevel);
  DrawText(f, SignPlace(s.LeftHitsLevel) + of, 10, RoundToInt32(2.0 * s.CenterY - 40), 0);
  DrawText(f, SignPlace(s.RightHitsLevel) + of, RoundToInt32(2.0 * s.CenterX - 140),
           RoundToInt32(2.0 * s.CenterY - 40), 0);
}

// The texts of a screen that waits for Space: what is done or next, what Space does, and which
// keys are the hands'.
void DrawWaitingTexts(Form1& f, const std::string& title, const std::string& prompt) {
  DrawText(f, title, 0, -150, 1);
  DrawText(f, prompt, 0, -100, 1);
  DrawText(f, Texts().keys_hint, 0, 120, 1);
}

// The three buttons, each lit while the pointer is on it.
void DrawMenuButtons(Form1& f) {
  SessionState& s = f.s;
  PlaceMenuButtons(s);
  for (s.RowIndex = 0; s.RowIndex <= 2; ++s.RowIndex) {
    const int i = s.RowIndex;
    SetRect(f.display.SpriteRect, s.ButtonLit[i + 1] * static_cast<double>(s.ButtonCellWidth),
            i * static_cast<double>(s.ButtonCellHeight), s.ButtonCellWidth, s.ButtonCellHeight);
    Blit(f, s.ButtonX[i + 1], s.ButtonY[i + 1], f.ButtonsSprite);
  }
}

// The pointer: its top-left corner at the mouse, kept wholly on the screen.
void DrawPointer(Form1& f) {
  SessionState& s = f.s;
  Rect& r = f.display.SpriteRect;
  SetRect(r, 0, 0, s.CursorWidth, s.CursorHeight);
  s.PointerX = FloorToInt(s.MouseX);
  s.PointerY = FloorToInt(s.MouseY);
  if (s.PointerX < 0) s.PointerX = 0;
  if (s.PointerX > 800 - r.Right) s.PointerX = 800 - r.Right;
  if (s.PointerY < 0) s.PointerY = 0;
  if (s.PointerY > 600 - r.Bottom) s.PointerY = 600 - r.Bottom;
  Blit(f, s.PointerX, s.PointerY, f.CursorSprite);
}

void ComposeMenu(Form1& f) {
  const ScreenTexts& t = Texts();
  DrawBall(f, false);
  DrawBoard(f, false);
  DrawText(f, t.choose, 0, -200, 1);
  DrawMenuButtons(f);
  DrawText(f, t.quit_hint, 0, 220, 1);
  DrawPointer(f);
}

void ComposeNameEntry(Form1& f) {
  DrawBall(f, false);
  DrawBoard(f, false);
  DrawText(f, Texts().your_name, 0, -20, 1);
  DrawText(f, "(" + f.s.SubjectName + ")", 0, 20, 1);
}

void ComposeReady(Form1& f) {
  const SessionState& s = f.s;
  const ScreenTexts& t = Texts();
  DrawBall(f, true);
  DrawBoard(f, true);
  DrawLevelCounts(f);
  // The last level is asked for with the short prompt, as the end of the test is.
  DrawWaitingTexts(f, t.level + SignPlace(s.Level),
                   s.Level < s.LevelCount ? t.press_to_start : t.press);
}

void ComposeRunning(Form1& f) {
  const SessionState& s = f.s;
  const ScreenTexts& t = Texts();
  DrawBall(f, true);
  DrawText(f, t.cycle + SignPlace(s.Cycle), 1, -280, 1);
  DrawBoard(f, true);
  DrawLevelCounts(f);
  DrawText(f, t.level + SignPlace(s.Level), 0, -150, 1);
}

void ComposeLevelDone(Form1& f) {
  const ScreenTexts& t = Texts();
  DrawBall(f, true);
  DrawText(f, t.done, 1, -280, 1);
  DrawBoard(f, true);
  DrawLevelCounts(f);
  DrawWaitingTexts(f, t.level + SignPlace(f.s.Level) + t.passed, t.press_to_start);
}

void ComposeTestDone(Form1& f) {
  const ScreenTexts& t = Texts();
  DrawBall(f, true);
  DrawText(f, t.done, 1, -280, 1);
  DrawBoard(f, true);
  DrawLevelCounts(f);
  DrawWaitingTexts(f, t.finished, t.press);
}

}  // namespace

void ComposeFrame(Form1& f) {
  f.display.ClearSurface();
  switch (ShownScreen(f.s)) {
    case Screen::kMenu:
      ComposeMenu(f);
      break;
    case Screen::kName:
      ComposeNameEntry(f);
      break;
    case Screen::kReady:
      ComposeReady(f);
      break;
    case Screen::kRunning:
      ComposeRunning(f);
      break;
    case Screen::kLevelDone:
      ComposeLevelDone(f);
      break;
    case Screen::kTestDone:
      ComposeTestDone(f);
      break;
  }
  StepOneFrame(f.s);
}

static_assert(FramePacer::kFramePeriodNs == kNominalFramePeriodNs,
              "the timing record measures frames against the pacer's period");

FramePacing PacingOf(const FramePacer& pacer) {
  FramePacing p;
  switch (pacer.mode()) {
    case FramePacer::Mode::kProbing:
      p.kind = FramePacing::Kind::kMeasuring;
      break;
    case FramePacer::Mode::kVsync:
      p.kind = FramePacing::Kind::kVsync;
      break;
    case FramePacer::Mode::kTimer:
      p.kind = FramePacing::Kind::kTimer;
      break;
  }
  p.refreshes_per_frame = static_cast<std::int8_t>(pacer.presents_per_frame());
  p.display_hz = pacer.display_hz();
  return p;
}

void ShowFrame(Form1& f) {
  f.display.Flip();
  FrameShown(f.s, f.display.Pacer().released_ns(), PacingOf(f.display.Pacer()));
}

}  // namespace tavrik
