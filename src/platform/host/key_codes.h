// The keys of the window's characters, as the PC keyboard the game was
// made for gives them: a character code, or code 0 and a scan code.
// Header-only and free of the window library, so that the headless tests
// check the tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/console.h"

namespace tq {

// Letters beyond ASCII arrive in Latin-1; the page shows code page 437.
// 0: the character has no place there (the key gives no code).
inline constexpr std::array<std::uint8_t, 96> kLatin1ToCp437{{
    255, 173, 155, 156, 0,   157, 0,   21,  0,   0,   166, 174, 170, 0,   0,   0,    // A0-AF
    248, 241, 253, 0,   0,   230, 20,  250, 0,   0,   167, 175, 172, 171, 0,   168,  // B0-BF
    0,   0,   0,   0,   142, 143, 146, 128, 0,   144, 0,   0,   0,   0,   0,   0,    // C0-CF
    0,   165, 0,   0,   0,   0,   153, 0,   0,   0,   0,   0,   154, 0,   0,   225,  // D0-DF
    133, 160, 131, 0,   132, 134, 145, 135, 138, 130, 136, 137, 141, 161, 140, 139,  // E0-EF
    0,   164, 149, 162, 147, 0,   148, 246, 0,   151, 163, 150, 129, 0,   0,   152,  // F0-FF
}};

inline constexpr std::uint8_t kDeleteScan = 83;

// The keys that give no character, as the PC gives them: code 0 and a scan
// code, alone and with Alt (0: Alt with that key gives no key). Keys not
// listed (Shift, Ctrl, Alt, Num Lock, ...) give no key; they still go down
// and set the key-press signal.
enum class NamedKey {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  Begin,  // the keypad's middle key without Num Lock
};
struct NamedKeyScans {
  std::uint8_t scan;
  std::uint8_t alt_scan;
};
inline constexpr std::array<NamedKeyScans, 23> kNamedKeyScans{{
    {59, 104}, {60, 105}, {61, 106}, {62, 107}, {63, 108}, {64, 109}, {65, 110}, {66, 111},
    {67, 112}, {68, 113}, {133, 139}, {134, 140},
    {72, 152}, {80, 160}, {75, 155}, {77, 157}, {71, 151}, {79, 159}, {73, 153}, {81, 161},
    {82, 162}, {83, 163}, {76, 0},
}};

constexpr std::optional<Key> key_of_named(NamedKey k, bool alt) {
  const NamedKeyScans& s = kNamedKeyScans[static_cast<std::size_t>(k)];
  const std::uint8_t scan = alt ? s.alt_scan : s.scan;
  if (scan == 0) return std::nullopt;
  return Key{0, scan};
}

// The scan code that Alt with the key of character `ch` gives (code 0 and
// this scan code), or 0 when Alt with that key gives no key. The key is
// found from its character on the US layout, shifted or not ("a" and "A",
// "7" and "&" are the same key); Ctrl with a letter arrives as its control
// code and stands for that letter.
constexpr std::uint8_t alt_scan(unsigned char ch) {
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<unsigned char>(ch - 'A' + 'a');
  if (ch >= 1 && ch <= 26 && ch != 8 && ch != 9 && ch != 13) ch = static_cast<unsigned char>(ch - 1 + 'a');
  switch (ch) {
    // The letter rows.
    case 'q': return 16;
    case 'w': return 17;
    case 'e': return 18;
    case 'r': return 19;
    case 't': return 20;
    case 'y': return 21;
    case 'u': return 22;
    case 'i': return 23;
    case 'o': return 24;
    case 'p': return 25;
    case 'a': return 30;
    case 's': return 31;
    case 'd': return 32;
    case 'f': return 33;
    case 'g': return 34;
    case 'h': return 35;
    case 'j': return 36;
    case 'k': return 37;
    case 'l': return 38;
    case 'z': return 44;
    case 'x': return 45;
    case 'c': return 46;
    case 'v': return 47;
    case 'b': return 48;
    case 'n': return 49;
    case 'm': return 50;
    // The digit row: Alt+1 to Alt+0, Alt+- and Alt+=.
    case '1': case '!': return 120;
    case '2': case '@': return 121;
    case '3': case '#': return 122;
    case '4': case '$': return 123;
    case '5': case '%': return 124;
    case '6': case '^': return 125;
    case '7': case '&': return 126;
    case '8': case '*': return 127;
    case '9': case '(': return 128;
    case '0': case ')': return 129;
    case '-': case '_': return 130;
    case '=': case '+': return 131;
    // The other keys of the main block.
    case '[': case '{': return 26;
    case ']': case '}': return 27;
    case ';': case ':': return 39;
    case '\'': case '"': return 40;
    case '`': case '~': return 41;
    case '\\': case '|': return 43;
    case ',': case '<': return 51;
    case '.': case '>': return 52;
    case '/': case '?': return 53;
    case ' ': return 57;
    case 27: return 1;     // Esc
    case 8: return 14;     // Backspace
    case 9: return 165;    // Tab
    case 13: return 28;    // Enter
    case 127: return 163;  // Delete
    default: return 0;
  }
}

// The key that the window's character `ch` gives, with Alt held or not
// (AltGr is not Alt: it types characters); none when the key gives no code
// (it still goes down and sets the key-press signal).
constexpr std::optional<Key> key_of_char(unsigned char ch, bool alt) {
  if (alt) {
    const std::uint8_t scan = alt_scan(ch);
    if (scan == 0) return std::nullopt;
    return Key{0, scan};
  }
  if (ch == 127) return Key{0, kDeleteScan};
  if (ch >= 0xA0) {
    const std::uint8_t code = kLatin1ToCp437[ch - 0xA0];
    if (code == 0) return std::nullopt;
    return Key{code, 0};
  }
  return Key{ch, 0};
}

}  // namespace tq
