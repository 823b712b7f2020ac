// The seven rows of the sprite catalogue.
#include "shell/sprite_catalogue.h"

namespace tavrik {

// Each row's store function turns the height and width measured from the file into the session's
// sizes. Rows whose bitmap holds several cells divide by the cell count, so an examiner's bitmap
// of another size still yields cells in proportion.
const std::array<CatalogueRow, kCatalogueSize> kCatalogue = {{
    {"Курсор.bmp", &Form1::CursorSprite, kKeyBlack, 20, 28,
     [](SessionState& s, Single h, Single w) {
       s.CursorHeight = h;
       s.CursorWidth = w;
     }},
    {"Полоска.bmp", &Form1::StripSprite, kKeyWhite, 800, 4,
     [](SessionState& s, Single h, Single w) {
       s.StripHeight = h;
       s.StripWidth = w;
     }},
    {"Индикатор.bmp", &Form1::IndicatorSprite, kKeyBlack, 400, 400,
     [](SessionState& s, Single h, Single w) {
       s.IndicatorHeight = h;
       // The indicator bitmap is cut into four cells across: the shipped 400-wide file gives cells
       // 100 wide and 400 high.
       s.IndicatorCellWidth = w / 4;
     }},
    {"Шарик.bmp", &Form1::BallSprite, kKeyBlack, 40, 40,
     [](SessionState& s, Single h, Single w) {
       s.BallHeight = h;
       s.BallWidth = w;
     }},
    {"Кнопки.bmp", &Form1::ButtonsSprite, kKeyWhite, 640, 180,
     [](SessionState& s, Single h, Single w) {
       // Buttons are three rows of two cells: the shipped 640 by 180 file gives cells 320 wide and
       // 60 high.
       s.ButtonCellHeight = h / 3;
       s.ButtonCellWidth = w / 2;
     }},
    {"Рамка.bmp", &Form1::FrameSprite, kKeyBlack, 128, 64,
     [](SessionState& s, Single h, Single w) {
       s.FrameHeight = h;
       // Frames are two cells side by side: the shipped 128 by 64 file gives 64 by 64 cells.
       s.FrameCellWidth = w / 2;
     }},
    {"Текст.bmp", &Form1::TextSprite, kKeyBlack, 240, 288,
     [](SessionState& s, Single h, Single w) {
       s.TextHeight = h;
       s.TextWidth = w;
       // This reads TextHeight and TextWidth only after the two lines above set them, so the order
       // matters. The font is 8 cells down and 6 across: 240 by 288 gives cells 40 wide and 36
       // high.
       s.TextCellHeight = s.TextHeight / 8;
       s.TextCellWidth = s.TextWidth / 6;
     }},
}};

}  // namespace tavrik
