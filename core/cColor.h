// Colour value: four floats red, green, blue, alpha in 0..1 (not clamped),
// with 143 named constants that are compile-time values, so static initialisers
// anywhere may copy them. Named channels are the 8-bit value times the float
// 1/255 in single precision (the CSS keyword values, with Green = Lime,
// MidGreen the CSS green, DarkSeaGreen blue 139). Only the Gray spellings exist.
#pragma once

namespace quorl
{

// Only declared here: ToWebColor returns a cStr by value, and the full type is needed only where
// that method is defined and where callers use its result.
class cStr;

// Copying a cColor copies its four floats; the constexpr constructor and the inline constexpr
// definitions below let every named constant hold its value before any dynamic initialisation
// runs.
class cColor
{
  public:
    // Channels are stored as given, including values below 0, above 1 or NaN. Only ToWebColor
    // clamps, and it ignores a entirely, so colours that differ only in alpha give the same text.
    float r, g, b, a;

    // Defaulted, so a local cColor declared without an initialiser has indeterminate channels.
    // Write cColor{} or cColor() to get all four channels zero, which equals Zero.
    cColor() = default;
    // Alpha defaults to 1, so a colour built from three arguments is opaque; being constexpr, it
    // is the constructor every named constant below is built with.
    constexpr cColor(float red, float green, float blue, float alpha = 1.0f)
        : r(red), g(green), b(blue), a(alpha)
    {
    }

    // "#rrggbb" in lower-case hexadecimal; alpha is not written.
    cStr ToWebColor() const;

    // All four channels are 0. Unlike Black it has alpha 0, and unlike Transparent its colour
    // channels are black. ToWebColor writes "#000000" for both Zero and Black.
    static const cColor Zero;
    static const cColor Transparent;
    static const cColor AliceBlue;
    static const cColor AntiqueWhite;
    // Defined with the same bytes as Cyan, so the two compare equal channel for channel and give
    // the same web text; Fuchsia and Magenta are a second such pair.
    static const cColor Aqua;
    static const cColor Aquamarine;
    static const cColor Azure;
    static const cColor Beige;
    static const cColor Bisque;
    // Opaque, because Bytes always sets alpha to 1; Zero is the black with alpha 0.
    static const cColor Black;
    static const cColor BlanchedAlmond;
    static const cColor Blue;
    static const cColor BlueViolet;
    static const cColor Brown;
    static const cColor BurlyWood;
    static const cColor CadetBlue;
    static const cColor Chartreuse;
    static const cColor Chocolate;
    static const cColor Coral;
    static const cColor CornflowerBlue;
    static const cColor Cornsilk;
    static const cColor Crimson;
    static const cColor Cyan;
    // Trace through ToWebColor: blue byte 139 becomes Byte(139), about 0.545, which ChannelByte
    // turns back into 139 = 8 * 16 + 11. That is written as the digits 8 and b, so the text is
    // "#00008b".
    static const cColor DarkBlue;
    static const cColor DarkCyan;
    static const cColor DarkGoldenrod;
    // Its bytes, 169, are larger than Gray's 128, so DarkGray is the lighter of the two in every
    // channel.
    static const cColor DarkGray;
    static const cColor DarkGreen;
    static const cColor DarkKhaki;
    static const cColor DarkMagenta;
    static const cColor DarkOliveGreen;
    static const cColor DarkOrange;
    static const cColor DarkOrchid;
    static const cColor DarkRed;
    static const cColor DarkSalmon;
    static const cColor DarkSeaGreen;
    static const cColor DarkSlateBlue;
    static const cColor DarkSlateGray;
    static const cColor DarkTurquoise;
    static const cColor DarkViolet;
    static const cColor DeepPink;
    static const cColor DeepSkyBlue;
    static const cColor DimGray;
    static const cColor DodgerBlue;
    static const cColor Firebrick;
    static const cColor FloralWhite;
    static const cColor ForestGreen;
    static const cColor Fuchsia;
    static const cColor Gainsboro;
    static const cColor GhostWhite;
    static const cColor Gold;
    static const cColor Goldenrod;
    // Byte(128) is about 0.50196, just over one half. ChannelByte computes 0.50196 * 255 + 0.5,
    // about 128.5, and truncates it to 128, so ToWebColor writes "#808080".
    static const cColor Gray;
    // Full-intensity green with the same bytes as Lime; MidGreen is the half-intensity one.
    static const cColor Green;
    // Declared and defined next to Green, out of the alphabetical order the other constants
    // follow.
    static const cColor MidGreen;
    static const cColor GreenYellow;
    static const cColor Honeydew;
    static const cColor HotPink;
    static const cColor IndianRed;
    static const cColor Indigo;
    static const cColor Ivory;
    static const cColor Khaki;
    static const cColor Lavender;
    static const cColor LavenderBlush;
    static const cColor LawnGreen;
    static const cColor LemonChiffon;
    static const cColor LightBlue;
    static const cColor LightCoral;
    static const cColor LightCyan;
    static const cColor LightGoldenrodYellow;
    static const cColor LightGray;
    static const cColor LightGreen;
    static const cColor LightPink;
    static const cColor LightSalmon;
    static const cColor LightSeaGreen;
    static const cColor LightSkyBlue;
    static const cColor LightSlateGray;
    static const cColor LightSteelBlue;
    static const cColor LightYellow;
    static const cColor Lime;
    static const cColor LimeGreen;
    static const cColor Linen;
    static const cColor Magenta;
    static const cColor Maroon;
    static const cColor MediumAquamarine;
    static const cColor MediumBlue;
    static const cColor MediumOrchid;
    static const cColor MediumPurple;
    static const cColor MediumSeaGreen;
    static const cColor MediumSlateBlue;
    static const cColor MediumSpringGreen;
    static const cColor MediumTurquoise;
    static const cColor MediumVioletRed;
    static const cColor MidnightBlue;
    static const cColor MintCream;
    static const cColor MistyRose;
    static const cColor Moccasin;
    static const cColor NavajoWhite;
    // Navy, with blue 128, and DarkBlue, with blue 139, are distinct. The bytes differ by 11,
    // about 0.043 as floats, and their web texts differ as well.
    static const cColor Navy;
    static const cColor OldLace;
    static const cColor Olive;
    static const cColor OliveDrab;
    static const cColor Orange;
    static const cColor OrangeRed;
    static const cColor Orchid;
    static const cColor PaleGoldenrod;
    static const cColor PaleGreen;
    static const cColor PaleTurquoise;
    static const cColor PaleVioletRed;
    static const cColor PapayaWhip;
    static const cColor PeachPuff;
    static const cColor Peru;
    static const cColor Pink;
    static const cColor Plum;
    static const cColor PowderBlue;
    static const cColor Purple;
    static const cColor Red;
    static const cColor RosyBrown;
    static const cColor RoyalBlue;
    static const cColor SaddleBrown;
    static const cColor Salmon;
    static const cColor SandyBrown;
    static const cColor SeaGreen;
    static const cColor SeaShell;
    static const cColor Sienna;
    // Each channel is Byte(192), which ChannelByte maps back to 192 = 12 * 16, so ToWebColor
    // writes "#c0c0c0".
    static const cColor Silver;
    static const cColor SkyBlue;
    static const cColor SlateBlue;
    static const cColor SlateGray;
    static const cColor Snow;
    static const cColor SpringGreen;
    static const cColor SteelBlue;
    static const cColor Tan;
    static const cColor Teal;
    static const cColor Thistle;
    static const cColor Tomato;
    static const cColor Turquoise;
    static const cColor Violet;
    static const cColor Wheat;
    // Every channel is Byte(255). Whether that product is exactly 1.0f or one step below it,
    // ChannelByte yields 255: values at or above 1 return 255 directly, and a value a hair under 1
    // still rounds up. ToWebColor therefore writes "#ffffff".
    static const cColor White;
    static const cColor WhiteSmoke;
    static const cColor Yellow;
    static const cColor YellowGreen;

  private:
    // One channel of a named colour: the byte times the float 1/255.
    static constexpr float Byte(int v) { return (float)v * (1.0f / 255.0f); }
    // Alpha is fixed at 1, so every constant made through Bytes is opaque; Zero and Transparent
    // are written out directly to get alpha 0. The ints are used as given, so a byte outside
    // 0..255 gives a channel outside 0..1.
    static constexpr cColor Bytes(int red, int green, int blue)
    {
        // Each byte v becomes v * (1/255) in single precision. The rounding error is far below
        // half a step of 1/255, so ChannelByte recovers v exactly for every v in 0..255, and every
        // named colour round-trips through ToWebColor.
        return cColor(Byte(red), Byte(green), Byte(blue), 1.0f);
    }
};

// Written with braces instead of Bytes because its alpha is 0. Each definition here is an inline
// constexpr static member, so all translation units share one object, and that object is
// constant-initialised.
inline constexpr cColor cColor::Zero{0.0f, 0.0f, 0.0f, 0.0f};
// White channels with alpha 0. ToWebColor writes "#ffffff" for it, the same as for White, because
// alpha is never written.
inline constexpr cColor cColor::Transparent{1.0f, 1.0f, 1.0f, 0.0f};
// Trace: 240, 248 and 255 split into the nibble pairs f0, f8 and ff, so ToWebColor writes
// "#f0f8ff".
inline constexpr cColor cColor::AliceBlue = Bytes(240, 248, 255);
inline constexpr cColor cColor::AntiqueWhite = Bytes(250, 235, 215);
inline constexpr cColor cColor::Aqua = Bytes(0, 255, 255);
inline constexpr cColor cColor::Aquamarine = Bytes(127, 255, 212);
inline constexpr cColor cColor::Azure = Bytes(240, 255, 255);
inline constexpr cColor cColor::Beige = Bytes(245, 245, 220);
inline constexpr cColor cColor::Bisque = Bytes(255, 228, 196);
inline constexpr cColor cColor::Black = Bytes(0, 0, 0);
inline constexpr cColor cColor::BlanchedAlmond = Bytes(255, 235, 205);
inline constexpr cColor cColor::Blue = Bytes(0, 0, 255);
inline constexpr cColor cColor::BlueViolet = Bytes(138, 43, 226);
inline constexpr cColor cColor::Brown = Bytes(165, 42, 42);
inline constexpr cColor cColor::BurlyWood = Bytes(222, 184, 135);
inline constexpr cColor cColor::CadetBlue = Bytes(95, 158, 160);
// Red byte 127 gives about 0.498, just under one half, while Gray's 128 gives just over it.
// ChannelByte still separates them as 127 and 128, written 7f and 80.
inline constexpr cColor cColor::Chartreuse = Bytes(127, 255, 0);
// Trace: 210, 105 and 30 give the nibble pairs d2, 69 and 1e, so ToWebColor writes "#d2691e".
inline constexpr cColor cColor::Chocolate = Bytes(210, 105, 30);
inline constexpr cColor cColor::Coral = Bytes(255, 127, 80);
inline constexpr cColor cColor::CornflowerBlue = Bytes(100, 149, 237);
inline constexpr cColor cColor::Cornsilk = Bytes(255, 248, 220);
inline constexpr cColor cColor::Crimson = Bytes(220, 20, 60);
inline constexpr cColor cColor::Cyan = Bytes(0, 255, 255);
inline constexpr cColor cColor::DarkBlue = Bytes(0, 0, 139);
inline constexpr cColor cColor::DarkCyan = Bytes(0, 139, 139);
// Blue byte 11 is below 16, yet ToWebColor still writes two digits, 0 then b, because it prints
// each nibble separately. The text is "#b8860b".
inline constexpr cColor cColor::DarkGoldenrod = Bytes(184, 134, 11);
inline constexpr cColor cColor::DarkGray = Bytes(169, 169, 169);
inline constexpr cColor cColor::DarkGreen = Bytes(0, 100, 0);
inline constexpr cColor cColor::DarkKhaki = Bytes(189, 183, 107);
inline constexpr cColor cColor::DarkMagenta = Bytes(139, 0, 139);
inline constexpr cColor cColor::DarkOliveGreen = Bytes(85, 107, 47);
inline constexpr cColor cColor::DarkOrange = Bytes(255, 140, 0);
inline constexpr cColor cColor::DarkOrchid = Bytes(153, 50, 204);
inline constexpr cColor cColor::DarkRed = Bytes(139, 0, 0);
inline constexpr cColor cColor::DarkSalmon = Bytes(233, 150, 122);
inline constexpr cColor cColor::DarkSeaGreen = Bytes(143, 188, 139);
inline constexpr cColor cColor::DarkSlateBlue = Bytes(72, 61, 139);
inline constexpr cColor cColor::DarkSlateGray = Bytes(47, 79, 79);
inline constexpr cColor cColor::DarkTurquoise = Bytes(0, 206, 209);
inline constexpr cColor cColor::DarkViolet = Bytes(148, 0, 211);
inline constexpr cColor cColor::DeepPink = Bytes(255, 20, 147);
inline constexpr cColor cColor::DeepSkyBlue = Bytes(0, 191, 255);
inline constexpr cColor cColor::DimGray = Bytes(105, 105, 105);
inline constexpr cColor cColor::DodgerBlue = Bytes(30, 144, 255);
inline constexpr cColor cColor::Firebrick = Bytes(178, 34, 34);
inline constexpr cColor cColor::FloralWhite = Bytes(255, 250, 240);
inline constexpr cColor cColor::ForestGreen = Bytes(34, 139, 34);
inline constexpr cColor cColor::Fuchsia = Bytes(255, 0, 255);
inline constexpr cColor cColor::Gainsboro = Bytes(220, 220, 220);
inline constexpr cColor cColor::GhostWhite = Bytes(248, 248, 255);
inline constexpr cColor cColor::Gold = Bytes(255, 215, 0);
inline constexpr cColor cColor::Goldenrod = Bytes(218, 165, 32);
inline constexpr cColor cColor::Gray = Bytes(128, 128, 128);
// Same bytes as the Lime definition, but each constant is defined on its own, so editing one
// leaves the other unchanged.
inline constexpr cColor cColor::Green = Bytes(0, 255, 0);
inline constexpr cColor cColor::MidGreen = Bytes(0, 128, 0);
inline constexpr cColor cColor::GreenYellow = Bytes(173, 255, 47);
inline constexpr cColor cColor::Honeydew = Bytes(240, 255, 240);
inline constexpr cColor cColor::HotPink = Bytes(255, 105, 180);
inline constexpr cColor cColor::IndianRed = Bytes(205, 92, 92);
inline constexpr cColor cColor::Indigo = Bytes(75, 0, 130);
inline constexpr cColor cColor::Ivory = Bytes(255, 255, 240);
inline constexpr cColor cColor::Khaki = Bytes(240, 230, 140);
inline constexpr cColor cColor::Lavender = Bytes(230, 230, 250);
inline constexpr cColor cColor::LavenderBlush = Bytes(255, 240, 245);
inline constexpr cColor cColor::LawnGreen = Bytes(124, 252, 0);
inline constexpr cColor cColor::LemonChiffon = Bytes(255, 250, 205);
inline constexpr cColor cColor::LightBlue = Bytes(173, 216, 230);
inline constexpr cColor cColor::LightCoral = Bytes(240, 128, 128);
inline constexpr cColor cColor::LightCyan = Bytes(224, 255, 255);
inline constexpr cColor cColor::LightGoldenrodYellow = Bytes(250, 250, 210);
// 211 is lighter than both DarkGray's 169 and Gray's 128, so LightGray is the lightest of the
// three.
inline constexpr cColor cColor::LightGray = Bytes(211, 211, 211);
inline constexpr cColor cColor::LightGreen = Bytes(144, 238, 144);
inline constexpr cColor cColor::LightPink = Bytes(255, 182, 193);
inline constexpr cColor cColor::LightSalmon = Bytes(255, 160, 122);
inline constexpr cColor cColor::LightSeaGreen = Bytes(32, 178, 170);
inline constexpr cColor cColor::LightSkyBlue = Bytes(135, 206, 250);
inline constexpr cColor cColor::LightSlateGray = Bytes(119, 136, 153);
inline constexpr cColor cColor::LightSteelBlue = Bytes(176, 196, 222);
inline constexpr cColor cColor::LightYellow = Bytes(255, 255, 224);
inline constexpr cColor cColor::Lime = Bytes(0, 255, 0);
inline constexpr cColor cColor::LimeGreen = Bytes(50, 205, 50);
inline constexpr cColor cColor::Linen = Bytes(250, 240, 230);
// Same bytes as Fuchsia; they are two separate objects with equal channels.
inline constexpr cColor cColor::Magenta = Bytes(255, 0, 255);
inline constexpr cColor cColor::Maroon = Bytes(128, 0, 0);
inline constexpr cColor cColor::MediumAquamarine = Bytes(102, 205, 170);
inline constexpr cColor cColor::MediumBlue = Bytes(0, 0, 205);
inline constexpr cColor cColor::MediumOrchid = Bytes(186, 85, 211);
inline constexpr cColor cColor::MediumPurple = Bytes(147, 112, 219);
inline constexpr cColor cColor::MediumSeaGreen = Bytes(60, 179, 113);
inline constexpr cColor cColor::MediumSlateBlue = Bytes(123, 104, 238);
inline constexpr cColor cColor::MediumSpringGreen = Bytes(0, 250, 154);
inline constexpr cColor cColor::MediumTurquoise = Bytes(72, 209, 204);
inline constexpr cColor cColor::MediumVioletRed = Bytes(199, 21, 133);
inline constexpr cColor cColor::MidnightBlue = Bytes(25, 25, 112);
inline constexpr cColor cColor::MintCream = Bytes(245, 255, 250);
inline constexpr cColor cColor::MistyRose = Bytes(255, 228, 225);
inline constexpr cColor cColor::Moccasin = Bytes(255, 228, 181);
inline constexpr cColor cColor::NavajoWhite = Bytes(255, 222, 173);
inline constexpr cColor cColor::Navy = Bytes(0, 0, 128);
inline constexpr cColor cColor::OldLace = Bytes(253, 245, 230);
inline constexpr cColor cColor::Olive = Bytes(128, 128, 0);
inline constexpr cColor cColor::OliveDrab = Bytes(107, 142, 35);
inline constexpr cColor cColor::Orange = Bytes(255, 165, 0);
inline constexpr cColor cColor::OrangeRed = Bytes(255, 69, 0);
inline constexpr cColor cColor::Orchid = Bytes(218, 112, 214);
inline constexpr cColor cColor::PaleGoldenrod = Bytes(238, 232, 170);
inline constexpr cColor cColor::PaleGreen = Bytes(152, 251, 152);
inline constexpr cColor cColor::PaleTurquoise = Bytes(175, 238, 238);
inline constexpr cColor cColor::PaleVioletRed = Bytes(219, 112, 147);
inline constexpr cColor cColor::PapayaWhip = Bytes(255, 239, 213);
inline constexpr cColor cColor::PeachPuff = Bytes(255, 218, 185);
inline constexpr cColor cColor::Peru = Bytes(205, 133, 63);
inline constexpr cColor cColor::Pink = Bytes(255, 192, 203);
inline constexpr cColor cColor::Plum = Bytes(221, 160, 221);
inline constexpr cColor cColor::PowderBlue = Bytes(176, 224, 230);
inline constexpr cColor cColor::Purple = Bytes(128, 0, 128);
inline constexpr cColor cColor::Red = Bytes(255, 0, 0);
inline constexpr cColor cColor::RosyBrown = Bytes(188, 143, 143);
inline constexpr cColor cColor::RoyalBlue = Bytes(65, 105, 225);
inline constexpr cColor cColor::SaddleBrown = Bytes(139, 69, 19);
inline constexpr cColor cColor::Salmon = Bytes(250, 128, 114);
inline constexpr cColor cColor::SandyBrown = Bytes(244, 164, 96);
inline constexpr cColor cColor::SeaGreen = Bytes(46, 139, 87);
inline constexpr cColor cColor::SeaShell = Bytes(255, 245, 238);
inline constexpr cColor cColor::Sienna = Bytes(160, 82, 45);
inline constexpr cColor cColor::Silver = Bytes(192, 192, 192);
inline constexpr cColor cColor::SkyBlue = Bytes(135, 206, 235);
inline constexpr cColor cColor::SlateBlue = Bytes(106, 90, 205);
inline constexpr cColor cColor::SlateGray = Bytes(112, 128, 144);
inline constexpr cColor cColor::Snow = Bytes(255, 250, 250);
inline constexpr cColor cColor::SpringGreen = Bytes(0, 255, 127);
inline constexpr cColor cColor::SteelBlue = Bytes(70, 130, 180);
inline constexpr cColor cColor::Tan = Bytes(210, 180, 140);
inline constexpr cColor cColor::Teal = Bytes(0, 128, 128);
inline constexpr cColor cColor::Thistle = Bytes(216, 191, 216);
inline constexpr cColor cColor::Tomato = Bytes(255, 99, 71);
inline constexpr cColor cColor::Turquoise = Bytes(64, 224, 208);
inline constexpr cColor cColor::Violet = Bytes(238, 130, 238);
inline constexpr cColor cColor::Wheat = Bytes(245, 222, 179);
inline constexpr cColor cColor::White = Bytes(255, 255, 255);
inline constexpr cColor cColor::WhiteSmoke = Bytes(245, 245, 245);
inline constexpr cColor cColor::Yellow = Bytes(255, 255, 0);
// Any new name needs both a declaration in the class and a definition like these, because a static
// const member that is declared without an initialiser and then used has to be defined somewhere.
inline constexpr cColor cColor::YellowGreen = Bytes(154, 205, 50);

} // namespace quorl
