// Code page 437 as the PC's screen font shows it, in Unicode: 0-31 and 127
// as their glyphs (smileys, card suits, arrows), 128-255 the IBM PC table.
#include "door/posix/charset.h"

namespace vel {

namespace {

// Byte 0 is shown as a blank, as the PC shows it; 255 is the no-break space.
constexpr char32_t glyphs[257] =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

static_assert(glyphs[255] == 0xa0 && glyphs[128] == U'Ç' && glyphs[127] == U'⌂', "code page 437 table out of step");

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) { return glyphs[byte]; }

int unicode_to_cp437(char32_t code_point) {
  if (code_point < 128) return static_cast<int>(code_point);
  for (int b = 128; b < 256; ++b)
    if (glyphs[b] == code_point) return b;
  for (int b = 1; b < 32; ++b)
    if (glyphs[b] == code_point) return b;
  if (code_point == glyphs[127]) return 127;
  return -1;
}

}  // namespace vel
