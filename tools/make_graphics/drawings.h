// The seven drawings of the program's bitmaps. Each is drawn at the size the sprite catalogue
// gives the shipped bitmap, its cells laid out as the program cuts them; the drawings with letters
// take FreeType. Every drawing is finished for its sprite's transparent colour.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "pixels.h"

namespace tavrik::graphics {

// Текст.bmp: the font strip, 6 x 8 cells of two glyphs each, where the program's text renderer
// looks for them.
Image DrawFontStrip(FT_Library lib, int width, int height);
// Кнопки.bmp: the three menu buttons (linear, circular, flash), normal and lit.
Image DrawButtons(FT_Library lib, int width, int height);
// Шарик.bmp: the ball.
Image DrawBall(int width, int height);
// Рамка.bmp: the target frame, with its key released and held.
Image DrawTargetFrames(int width, int height);
// Полоска.bmp: the strip, a railway track seen from above.
Image DrawStrip(int width, int height);
// Индикатор.bmp: each hand's indicator, its cover and its fill.
Image DrawIndicators(int width, int height);
// Курсор.bmp: the arrow pointer.
Image DrawCursor(int width, int height);

}  // namespace tavrik::graphics
