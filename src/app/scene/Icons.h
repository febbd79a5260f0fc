/*
 * Names icon code points as string constants, so a caller can put one in a label like any other
 * text. Every code lies in Unicode's Private Use Area (U+E000 to U+F8FF), so it only means a
 * picture in a font that assigns one there; other fonts may draw something else or nothing.
 */
#pragma once
// Icons of the Font Awesome font (fonts-font-awesome), usable in any Text as display text.

namespace navaz::icons {

// With UTF-8 literals each icon takes three bytes, here EF 81 8B for U+F04B, so handle it as a
// string and never as a single char.
inline constexpr const char* Play = "\uF04B";
inline constexpr const char* Pause = "\uF04C";
inline constexpr const char* Stop = "\uF04D";
// The same code point as Circle below: the two names draw one glyph, and comparing the strings
// cannot tell them apart.
inline constexpr const char* Record = "\uF111";
inline constexpr const char* Back = "\uF060"; // arrow pointing left
inline constexpr const char* Forward = "\uF061";
inline constexpr const char* Close = "\uF00D";
inline constexpr const char* Check = "\uF00C";
inline constexpr const char* Plus = "\uF067";
inline constexpr const char* Minus = "\uF068";
inline constexpr const char* Refresh = "\uF021";
inline constexpr const char* Star = "\uF005";
// The outline counterpart of Star, a glyph of its own and not a style of the filled one.
inline constexpr const char* StarEmpty = "\uF006";
inline constexpr const char* Heart = "\uF004";
inline constexpr const char* User = "\uF007";
inline constexpr const char* Cog = "\uF013";
inline constexpr const char* Music = "\uF001";
inline constexpr const char* Database = "\uF1C0";
inline constexpr const char* Gift = "\uF06B";
inline constexpr const char* Trophy = "\uF091";
inline constexpr const char* Search = "\uF002";
inline constexpr const char* Upload = "\uF093";
inline constexpr const char* Download = "\uF019";
inline constexpr const char* Lock = "\uF023";
inline constexpr const char* VideoCamera = "\uF03D";
inline constexpr const char* Globe = "\uF0AC";
inline constexpr const char* Bell = "\uF0F3";
inline constexpr const char* HandPointer = "\uF25A";
inline constexpr const char* Tv = "\uF26C";
inline constexpr const char* Instagram = "\uF16D";
inline constexpr const char* Link = "\uF0C1";
inline constexpr const char* Share = "\uF1E0";
inline constexpr const char* Heartbeat = "\uF21E";
inline constexpr const char* Signal = "\uF012";
inline constexpr const char* Bolt = "\uF0E7";
inline constexpr const char* Sliders = "\uF1DE";
inline constexpr const char* Undo = "\uF0E2";
inline constexpr const char* ArrowUp = "\uF062";
inline constexpr const char* Volume = "\uF028";
inline constexpr const char* Circle = "\uF111";
// The org itself. (U+F001, the font's music note, is taken by the Latin font's "fi" ligature.)
inline constexpr const char* Keyboard = "\uF11C";
inline constexpr const char* Folder = "\uF07B";
inline constexpr const char* FileAudio = "\uF1C7";
inline constexpr const char* LevelUp = "\uF148";
inline constexpr const char* Save = "\uF0C7";

} // namespace navaz::icons
