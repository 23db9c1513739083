// Named colours against the CSS Color keyword table (values as the standard
// gives them, copied from a public keyword list), the three intended
// departures, the exact single-precision channel rule and the web colour text.
#include "core/cColor.h"
#include "core/cStr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/core/cMathTestKit.h"

using namespace quorl;
using namespace mathtest;

namespace
{

// Turns a byte into a channel by the rule the colour constants follow: multiply by the
// single-precision reciprocal of 255 instead of dividing by 255, which can differ in the last bit,
// as the AliceBlue test below shows.
float Channel(int v)
{
    return (float)v * (1.0f / 255.0f);
}

// One row of the reference table: the keyword for failure traces, the address of the constant
// under test, and the CSS bytes it must reproduce.
struct CssColour
{
    const char* name;
    const cColor* colour;
    // The values run from 0 to 255 as the CSS table lists them, before any departure is applied.
    int r, g, b;
};

// The CSS keyword values (sRGB, 8-bit) of every named colour but MidGreen.
const CssColour kCss[] = {
    {"AliceBlue", &cColor::AliceBlue, 240, 248, 255},
    {"AntiqueWhite", &cColor::AntiqueWhite, 250, 235, 215},
    {"Aqua", &cColor::Aqua, 0, 255, 255},
    {"Aquamarine", &cColor::Aquamarine, 127, 255, 212},
    {"Azure", &cColor::Azure, 240, 255, 255},
    {"Beige", &cColor::Beige, 245, 245, 220},
    {"Bisque", &cColor::Bisque, 255, 228, 196},
    {"Black", &cColor::Black, 0, 0, 0},
    {"BlanchedAlmond", &cColor::BlanchedAlmond, 255, 235, 205},
    {"Blue", &cColor::Blue, 0, 0, 255},
    {"BlueViolet", &cColor::BlueViolet, 138, 43, 226},
    {"Brown", &cColor::Brown, 165, 42, 42},
    {"BurlyWood", &cColor::BurlyWood, 222, 184, 135},
    {"CadetBlue", &cColor::CadetBlue, 95, 158, 160},
    {"Chartreuse", &cColor::Chartreuse, 127, 255, 0},
    {"Chocolate", &cColor::Chocolate, 210, 105, 30},
    {"Coral", &cColor::Coral, 255, 127, 80},
    {"CornflowerBlue", &cColor::CornflowerBlue, 100, 149, 237},
    {"Cornsilk", &cColor::Cornsilk, 255, 248, 220},
    {"Crimson", &cColor::Crimson, 220, 20, 60},
    {"Cyan", &cColor::Cyan, 0, 255, 255},
    {"DarkBlue", &cColor::DarkBlue, 0, 0, 139},
    {"DarkCyan", &cColor::DarkCyan, 0, 139, 139},
    {"DarkGoldenrod", &cColor::DarkGoldenrod, 184, 134, 11},
    {"DarkGray", &cColor::DarkGray, 169, 169, 169},
    {"DarkGreen", &cColor::DarkGreen, 0, 100, 0},
    {"DarkKhaki", &cColor::DarkKhaki, 189, 183, 107},
    {"DarkMagenta", &cColor::DarkMagenta, 139, 0, 139},
    {"DarkOliveGreen", &cColor::DarkOliveGreen, 85, 107, 47},
    {"DarkOrange", &cColor::DarkOrange, 255, 140, 0},
    {"DarkOrchid", &cColor::DarkOrchid, 153, 50, 204},
    {"DarkRed", &cColor::DarkRed, 139, 0, 0},
    {"DarkSalmon", &cColor::DarkSalmon, 233, 150, 122},
    {"DarkSeaGreen", &cColor::DarkSeaGreen, 143, 188, 143},
    {"DarkSlateBlue", &cColor::DarkSlateBlue, 72, 61, 139},
    {"DarkSlateGray", &cColor::DarkSlateGray, 47, 79, 79},
    {"DarkTurquoise", &cColor::DarkTurquoise, 0, 206, 209},
    {"DarkViolet", &cColor::DarkViolet, 148, 0, 211},
    {"DeepPink", &cColor::DeepPink, 255, 20, 147},
    {"DeepSkyBlue", &cColor::DeepSkyBlue, 0, 191, 255},
    {"DimGray", &cColor::DimGray, 105, 105, 105},
    {"DodgerBlue", &cColor::DodgerBlue, 30, 144, 255},
    {"Firebrick", &cColor::Firebrick, 178, 34, 34},
    {"FloralWhite", &cColor::FloralWhite, 255, 250, 240},
    {"ForestGreen", &cColor::ForestGreen, 34, 139, 34},
    {"Fuchsia", &cColor::Fuchsia, 255, 0, 255},
    {"Gainsboro", &cColor::Gainsboro, 220, 220, 220},
    {"GhostWhite", &cColor::GhostWhite, 248, 248, 255},
    {"Gold", &cColor::Gold, 255, 215, 0},
    {"Goldenrod", &cColor::Goldenrod, 218, 165, 32},
    {"Gray", &cColor::Gray, 128, 128, 128},
    {"Green", &cColor::Green, 0, 128, 0},
    {"GreenYellow", &cColor::GreenYellow, 173, 255, 47},
    {"Honeydew", &cColor::Honeydew, 240, 255, 240},
    {"HotPink", &cColor::HotPink, 255, 105, 180},
    {"IndianRed", &cColor::IndianRed, 205, 92, 92},
    {"Indigo", &cColor::Indigo, 75, 0, 130},
    {"Ivory", &cColor::Ivory, 255, 255, 240},
    {"Khaki", &cColor::Khaki, 240, 230, 140},
    {"Lavender", &cColor::Lavender, 230, 230, 250},
    {"LavenderBlush", &cColor::LavenderBlush, 255, 240, 245},
    {"LawnGreen", &cColor::LawnGreen, 124, 252, 0},
    {"LemonChiffon", &cColor::LemonChiffon, 255, 250, 205},
    {"LightBlue", &cColor::LightBlue, 173, 216, 230},
    {"LightCoral", &cColor::LightCoral, 240, 128, 128},
    {"LightCyan", &cColor::LightCyan, 224, 255, 255},
    {"LightGoldenrodYellow", &cColor::LightGoldenrodYellow, 250, 250, 210},
    {"LightGray", &cColor::LightGray, 211, 211, 211},
    {"LightGreen", &cColor::LightGreen, 144, 238, 144},
    {"LightPink", &cColor::LightPink, 255, 182, 193},
    {"LightSalmon", &cColor::LightSalmon, 255, 160, 122},
    {"LightSeaGreen", &cColor::LightSeaGreen, 32, 178, 170},
    {"LightSkyBlue", &cColor::LightSkyBlue, 135, 206, 250},
    {"LightSlateGray", &cColor::LightSlateGray, 119, 136, 153},
    {"LightSteelBlue", &cColor::LightSteelBlue, 176, 196, 222},
    {"LightYellow", &cColor::LightYellow, 255, 255, 224},
    {"Lime", &cColor::Lime, 0, 255, 0},
    {"LimeGreen", &cColor::LimeGreen, 50, 205, 50},
    {"Linen", &cColor::Linen, 250, 240, 230},
    {"Magenta", &cColor::Magenta, 255, 0, 255},
    {"Maroon", &cColor::Maroon, 128, 0, 0},
    {"MediumAquamarine", &cColor::MediumAquamarine, 102, 205, 170},
    {"MediumBlue", &cColor::MediumBlue, 0, 0, 205},
    {"MediumOrchid", &cColor::MediumOrchid, 186, 85, 211},
    {"MediumPurple", &cColor::MediumPurple, 147, 112, 219},
    {"MediumSeaGreen", &cColor::MediumSeaGreen, 60, 179, 113},
    {"MediumSlateBlue", &cColor::MediumSlateBlue, 123, 104, 238},
    {"MediumSpringGreen", &cColor::MediumSpringGreen, 0, 250, 154},
    {"MediumTurquoise", &cColor::MediumTurquoise, 72, 209, 204},
    {"MediumVioletRed", &cColor::MediumVioletRed, 199, 21, 133},
    {"MidnightBlue", &cColor::MidnightBlue, 25, 25, 112},
    {"MintCream", &cColor::MintCream, 245, 255, 250},
    {"MistyRose", &cColor::MistyRose, 255, 228, 225},
    {"Moccasin", &cColor::Moccasin, 255, 228, 181},
    {"NavajoWhite", &cColor::NavajoWhite, 255, 222, 173},
    {"Navy", &cColor::Navy, 0, 0, 128},
    {"OldLace", &cColor::OldLace, 253, 245, 230},
    {"Olive", &cColor::Olive, 128, 128, 0},
    {"OliveDrab", &cColor::OliveDrab, 107, 142, 35},
    {"Orange", &cColor::Orange, 255, 165, 0},
    {"OrangeRed", &cColor::OrangeRed, 255, 69, 0},
    {"Orchid", &cColor::Orchid, 218, 112, 214},
    {"PaleGoldenrod", &cColor::PaleGoldenrod, 238, 232, 170},
    {"PaleGreen", &cColor::PaleGreen, 152, 251, 152},
    {"PaleTurquoise", &cColor::PaleTurquoise, 175, 238, 238},
    {"PaleVioletRed", &cColor::PaleVioletRed, 219, 112, 147},
    {"PapayaWhip", &cColor::PapayaWhip, 255, 239, 213},
    {"PeachPuff", &cColor::PeachPuff, 255, 218, 185},
    {"Peru", &cColor::Peru, 205, 133, 63},
    {"Pink", &cColor::Pink, 255, 192, 203},
    {"Plum", &cColor::Plum, 221, 160, 221},
    {"PowderBlue", &cColor::PowderBlue, 176, 224, 230},
    {"Purple", &cColor::Purple, 128, 0, 128},
    {"Red", &cColor::Red, 255, 0, 0},
    {"RosyBrown", &cColor::RosyBrown, 188, 143, 143},
    {"RoyalBlue", &cColor::RoyalBlue, 65, 105, 225},
    {"SaddleBrown", &cColor::SaddleBrown, 139, 69, 19},
    {"Salmon", &cColor::Salmon, 250, 128, 114},
    {"SandyBrown", &cColor::SandyBrown, 244, 164, 96},
    {"SeaGreen", &cColor::SeaGreen, 46, 139, 87},
    {"SeaShell", &cColor::SeaShell, 255, 245, 238},
    {"Sienna", &cColor::Sienna, 160, 82, 45},
    {"Silver", &cColor::Silver, 192, 192, 192},
    {"SkyBlue", &cColor::SkyBlue, 135, 206, 235},
    {"SlateBlue", &cColor::SlateBlue, 106, 90, 205},
    {"SlateGray", &cColor::SlateGray, 112, 128, 144},
    {"Snow", &cColor::Snow, 255, 250, 250},
    {"SpringGreen", &cColor::SpringGreen, 0, 255, 127},
    {"SteelBlue", &cColor::SteelBlue, 70, 130, 180},
    {"Tan", &cColor::Tan, 210, 180, 140},
    {"Teal", &cColor::Teal, 0, 128, 128},
    {"Thistle", &cColor::Thistle, 216, 191, 216},
    {"Tomato", &cColor::Tomato, 255, 99, 71},
    {"Turquoise", &cColor::Turquoise, 64, 224, 208},
    {"Violet", &cColor::Violet, 238, 130, 238},
    {"Wheat", &cColor::Wheat, 245, 222, 179},
    {"White", &cColor::White, 255, 255, 255},
    {"WhiteSmoke", &cColor::WhiteSmoke, 245, 245, 245},
    {"Yellow", &cColor::Yellow, 255, 255, 0},
    {"YellowGreen", &cColor::YellowGreen, 154, 205, 50},
};

} // namespace

// Walks every row of kCss, applies the two departures to the expected bytes, and requires each
// channel to match Channel of its byte exactly, with alpha 1.
TEST(cColor, NamedColoursAreTheCssKeywordValuesExceptTheTwoDepartures)
{
    // Counts the rows that were checked, so the final expectation catches a table that lost or
    // gained an entry.
    int checked = 0;
    for (const CssColour& c : kCss)
    {
        // Tags any failure in this pass with the colour's keyword, since the expectations
        // themselves print only numbers.
        SCOPED_TRACE(c.name);
        // These are copies of the row's bytes, so the departures below change only this pass's
        // expectation, never the table.
        int r = c.r, g = c.g, b = c.b;
        if (std::string(c.name) == "Green") g = 255;        // Green is the CSS lime
        if (std::string(c.name) == "DarkSeaGreen") b = 139; // CSS has 143
        // Bits is taken on both sides, so the channel must equal Channel's product exactly, not
        // merely nearly.
        EXPECT_EQ(Bits(c.colour->r), Bits(Channel(r)));
        EXPECT_EQ(Bits(c.colour->g), Bits(Channel(g)));
        EXPECT_EQ(Bits(c.colour->b), Bits(Channel(b)));
        // Every named colour in the table is opaque, with alpha exactly 1.0f.
        EXPECT_EQ(c.colour->a, 1.0f);
        checked++;
    }
    // 140 is the number of rows in kCss; a row added to or removed from the table means changing
    // this count.
    EXPECT_EQ(checked, 140);
}

// Checks the departures from the other side: Green has the full green channel, MidGreen carries
// the CSS green value 128 and is the one named colour absent from kCss, and DarkSeaGreen's blue is
// 139.
TEST(cColor, DeparturesAndSpecialEntries)
{
    // Green is 1.0f, where CSS green would give 128/255.
    EXPECT_EQ(cColor::Green.g, 1.0f);
    EXPECT_EQ(cColor::Green.r, 0.0f);
    EXPECT_EQ(Bits(cColor::MidGreen.g), Bits(Channel(128)));
    EXPECT_EQ(cColor::MidGreen.r, 0.0f);
    EXPECT_EQ(cColor::MidGreen.b, 0.0f);
    // 139 replaces the CSS value 143 and is built by the same reciprocal rule.
    EXPECT_EQ(Bits(cColor::DarkSeaGreen.b), Bits(Channel(139)));
    // Zero is black with alpha 0, Transparent white with alpha 0.
    EXPECT_EQ(cColor::Zero.r, 0.0f);
    EXPECT_EQ(cColor::Zero.a, 0.0f);
    // Transparent differs from Zero only in its colour channels, which are white; both have alpha
    // 0.
    EXPECT_EQ(cColor::Transparent.r, 1.0f);
    EXPECT_EQ(cColor::Transparent.g, 1.0f);
    EXPECT_EQ(cColor::Transparent.b, 1.0f);
    EXPECT_EQ(cColor::Transparent.a, 0.0f);
}

TEST(cColor, ChannelsAreTheByteTimesTheFloatReciprocal)
{
    // 240 * (1/255f) is one unit above the float nearest to 240/255.
    EXPECT_EQ(Bits(cColor::AliceBlue.r), 0x3F70F0F2u);
    // The same byte divided by 255 in single precision gives a different float, so a constant
    // built by division would fail here.
    EXPECT_NE(Bits(cColor::AliceBlue.r), Bits(240.0f / 255.0f));
    // At the ends the product is exact: 255 times the reciprocal gives 1.0f, and 0 gives 0.0f.
    EXPECT_EQ(cColor::White.r, 1.0f);
    EXPECT_EQ(cColor::Black.g, 0.0f);
}

// The constants are compile-time values, so other files' static initialisers
// may copy them whatever the order of initialisation.
static_assert(cColor::White.r == 1.0f && cColor::Black.a == 1.0f, "compile-time colours");
// Initialising a constexpr copy only compiles if DimGray is itself a constant expression.
static constexpr cColor kCopied = cColor::DimGray;
// The copy's red channel is compared with the same expression Channel uses, so the constant and
// the runtime helper must agree on the rule.
static_assert(kCopied.r == 105 * (1.0f / 255.0f), "compile-time copy");

// Each channel is scaled by 255, clamped to 0..255 and rounded to nearest, then written as two
// lowercase hex digits, and alpha is not printed: 0.5 gives 127.5, which rounds to 128 and prints
// as 80; 0.25 gives 63.75, printed as 40; 2.0 clamps to ff and -1.0 to 00.
TEST(cColor, ToWebColor)
{
    // Pairs an input colour with the exact text ToWebColor must return.
    struct Case
    {
        // Held by value, so the table can mix named constants with colours built on the spot.
        cColor c;
        const char* text;
    } cases[] = {
        {cColor::Black, "#000000"},
        {cColor::White, "#ffffff"},
        {cColor::Green, "#00ff00"},
        {cColor::MidGreen, "#008000"},
        {cColor(0.5f, 0.5f, 0.5f, 1.0f), "#808080"},
        {cColor(2.0f, -1.0f, 0.25f, 0.0f), "#ff0040"},
        {cColor(1.0f / 255.0f, 0.0f, 0.0f, 1.0f), "#010000"}, // one digit per nibble, always two
        {cColor(NAN, 0.0f, 0.0f, 1.0f), "#000000"},           // a NaN channel counts as 0
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.c.ToWebColor().c_str(), c.text);
}
