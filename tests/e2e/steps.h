// Steps that the end-to-end scenarios share on the program's screens: which program and test is
// which, the menu, the name typed, the ball found on the track, and ending the program from the
// menu.
#pragma once

#include <string>
#include <vector>

#include "image.h"
#include "program.h"
#include "reference.h"
#include "scenarios.h"
#include "screens.h"
#include "x_session.h"

namespace e2e {

// "circular", "linear" or "flash" for test kind 1, 2 or 3.
const char* TestName(int kind);

// Menu button k (1 top: linear, 2: circular, 3 bottom: flash) of a test kind, and its centre on
// the image.
int ButtonOf(int kind);
double ButtonCentreY(int button);

// The colour depth of a program: 16 bits per pixel for Tavrik1, 32 for Tavrik2.
int DepthOf(const std::string& program);

// Whether screenshots are asked for (TAVRIK_SCREENSHOTS names their folder).
bool ScreenshotsWanted();

// The report folder of the start folder.
std::string ReportDir(const ScenarioOptions& o);

// Where the artifacts keep the standard error of `program` ("./Tavrik2" or "./Tavrik2.exe"):
// "stderr-<its name><suffix>.txt".
std::string StderrPath(const ScenarioOptions& o, const std::string& program,
                       const std::string& suffix = "");

// The menu with the pointer at (x, y) of the image. On a scaled screen the mouse position comes
// back into the image rounded, so the pointer may stand a pixel off either way.
std::vector<Image> MenuWithPointer(Screens& screens, int x, int y, int lit);

// Types a name and waits for the name screen to show `shown`. xdotool lends each character a
// spare key code for a moment, and on a loaded machine the X server now and then delivers one
// after xdotool has taken the code back, so a letter is lost before it reaches the program. A
// lost letter is told apart from a program that drops letters by typing again: the program
// must show the whole name at one of the tries, and every retry is logged.
void TypeName(XSession& x, Screens& screens, const std::string& typed, const ScreenSetup& shown,
              const std::string& what);

// Esc on the menu must end the program, with exit code 0, at once. The pacer says how it paces
// once its first second is over, so a program that has only just shown its menu is given that
// second first.
void QuitFromMenu(XSession& x, Program& program);

// Counts of hits of the level, as the test screen shows them at the bottom.
ScreenSetup CountsShown(int kind, int left, int right);

// Grabs the line of the linear and flash tests and finds the ball there, in image pixels.
bool BallOnLine(Screens& screens, double* cx, double* cy);

// Waits until the ball stands inside the hit window of the left or the right target frame (linear
// test), having first been on the other side, so that each answer falls on a new pass. Returns
// the ball centre's x.
double WaitForBallInTargetFrame(Screens& screens, bool left, const std::string& what);

}  // namespace e2e
