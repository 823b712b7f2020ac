// The previews of previews.h: the program started offscreen on the set, and its own frame
// composition for every screen.
#include "previews.h"

#include <SDL.h>

#include <filesystem>
#include <stdexcept>

#include "codepage/cp1251.h"
#include "shapes.h"
#include "shell/frame.h"
#include "shell/startup.h"
#include "testkit/folders.h"

namespace tavrik::graphics {
namespace {

// The set as files in `graphics`, a start folder's "Графика", which it makes.
void WriteSet(const std::filesystem::path& graphics, const std::vector<Sprite>& set) {
  std::filesystem::create_directory(graphics);
  for (const Sprite& s : set) {
    const std::filesystem::path path = graphics / std::filesystem::u8path(s.name);
    if (!WriteBitmap(path, s.image)) throw std::runtime_error("cannot write " + path.u8string());
  }
}

// The screens to look at, each a state of the session as the program would reach it.
struct Scene {
  const char* file;
  void (*set)(SessionState& s);
};

void TestScreen(SessionState& s, Integer kind, Integer screen_state, Integer level, Integer cycle) {
  s.MenuLevel = kMenuLevelTest;
  s.ScreenState = screen_state;
  s.TestKind = kind;
  s.Level = level;
  s.Cycle = cycle;
  s.Direction = 1;
}

void Hits(SessionState& s, Integer left_level, Integer right_level, Integer left_total,
          Integer right_total) {
  s.LeftHitsLevel = left_level;
  s.RightHitsLevel = right_level;
  s.LeftHitsTotal = left_total;
  s.RightHitsTotal = right_total;
}

const Scene kScenes[] = {
    {"menu",
     [](SessionState& s) {
       s.MenuLevel = kMenuLevelMenu;
       s.ButtonLit[2] = 1;
       s.MouseX = 452;
       s.MouseY = 291;
     }},
    {"name",
     [](SessionState& s) {
       s.MenuLevel = kMenuLevelName;
       s.ScreenState = kScreenNameEntry;
       s.SubjectName = Utf8ToCp1251("Иванов Пётр");
     }},
    // Level 3 waits for Space; the right key is held with the ball in the right frame.
    {"ready",
     [](SessionState& s) {
       TestScreen(s, kTestLinear, kScreenWaiting, 3, 1);
       Hits(s, 0, 0, 13, 27);
       s.Angle = kPi / 2;
       s.RightKeyHeld = 1;
     }},
    // The ball on the track between the frames.
    {"running-linear",
     [](SessionState& s) {
       TestScreen(s, kTestLinear, kScreenRunning, 1, 2);
       Hits(s, 1, 1, 1, 1);
       s.Angle = -0.35;
     }},
    // The ball high on the circle, the left key held, every left trial a hit so far.
    {"running-circular",
     [](SessionState& s) {
       TestScreen(s, kTestCircular, kScreenRunning, 4, 6);
       Hits(s, 5, 1, 35, 31);
       s.Angle = 2.2;
       s.LeftKeyHeld = 1;
     }},
    // A flash in the left frame.
    {"running-flash",
     [](SessionState& s) {
       TestScreen(s, kTestFlash, kScreenRunning, 2, 4);
       Hits(s, 3, 2, 13, 12);
       s.Direction = -1;
       s.FlashOn = 1;
     }},
    {"level-done",
     [](SessionState& s) {
       TestScreen(s, kTestLinear, kScreenWaiting, 2, 11);
       Hits(s, 9, 7, 19, 16);
     }},
    {"test-done",
     [](SessionState& s) {
       TestScreen(s, kTestCircular, kScreenWaiting, 4, 11);
       Hits(s, 10, 8, 40, 33);
     }},
};

}  // namespace

void WritePreviews(const std::vector<Sprite>& set, const std::string& dir) {
  const testkit::StartFolder folder;
  WriteSet(folder.graphics(), set);
  for (const Scene& scene : kScenes) {
    for (int depth : {32, 16}) {
      Form1 f;
      StartUp(f, folder.path().u8string(), depth, DisplayTarget::kOffscreen);
      scene.set(f.s);
      ComposeFrame(f);
      const std::string path = dir + "/preview-" + scene.file + (depth == 16 ? "-16" : "") + ".bmp";
      if (SDL_SaveBMP(f.display.BackBuffer(), path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path + ": " + SDL_GetError());
    }
  }
}

}  // namespace tavrik::graphics
