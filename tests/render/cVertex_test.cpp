// Vertex formats without GL: the attribute rules, packing and usage lookup,
// the built formats of the layouts, and registration order against the
// recording back end (which answers 0, 1, 2, ... and logs the counts).
#include "cRenderRecorder.h"
#include "render/cVertex.h"

#include <gtest/gtest.h>

using namespace quorl;

namespace
{
// The name is fixed, so IsValid is judged on usage, type and count alone.
cVertex::Attrib Make(cVertexUsage::Enum usage, cVertexType::Enum type, int count)
{
    cVertex::Attrib a;
    a.Name = "A";
    a.Usage = usage;
    a.Type = type;
    a.Count = count;
    return a;
}

// The stride is each attribute's component count times its component size, summed; it must equal
// the struct's sizeof, so a missing attribute or padding in the struct shows as a mismatch.
int Stride(const cVertex::Format& f)
{
    int s = 0;
    for (int i = 0; i < f.Count(); i++)
        s += f[i].Count * cVertexType::SizeOf(f[i].Type);
    return s;
}
} // namespace

TEST(cVertex, AttributeRulesByUsage)
{
    using U = cVertexUsage;
    using T = cVertexType;
    struct Case
    {
        U::Enum Usage;
        T::Enum Type;
        int Count;
        bool Valid;
    };
    // Accepted rows: Color as 4 UByte or 1 to 4 Float; Pos as 3 or 4 Float; TexCoord as 2 or 4
    // Float; Normal and Tangent as 3 Float; Indices and Weights as 4 Float. Usage 8 fails with any
    // type.
    const Case cases[] = {
        {U::Color, T::UByte, 4, true},
        {U::Color, T::UByte, 3, false},
        {U::Color, T::Float, 1, true},
        {U::Color, T::Float, 4, true},
        {U::Color, T::Float, 5, false},
        {U::Color, T::Float, 0, false},
        {U::Pos, T::Float, 3, true},
        {U::Pos, T::Float, 4, true},
        {U::Pos, T::Float, 2, false},
        {U::Pos, T::UByte, 4, false},
        {U::TexCoord, T::Float, 2, true},
        {U::TexCoord, T::Float, 4, true},
        {U::TexCoord, T::Float, 1, false},
        {U::TexCoord, T::UByte, 4, false},
        {U::Normal, T::Float, 3, true},
        {U::Normal, T::Float, 4, false},
        {U::Tangent, T::Float, 3, true},
        {U::BiTangent, T::UByte, 3, false},
        {U::Indices, T::Float, 4, true},
        {U::Indices, T::Float, 3, false},
        {U::Weights, T::Float, 4, true},
        {U::Weights, T::UByte, 4, false},
        {static_cast<U::Enum>(8), T::Float, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.Usage, c.Type, c.Count).IsValid(), c.Valid)
            << "usage " << c.Usage << " type " << c.Type << " count " << c.Count;
    // Type 2 fails even with a Color usage and count that pass for UByte; SizeOf gives 0 for it.
    EXPECT_FALSE(Make(cVertexUsage::Color, static_cast<cVertexType::Enum>(2), 4).IsValid());
}

TEST(cVertex, ComponentSizes)
{
    EXPECT_EQ(cVertexType::SizeOf(cVertexType::Float), 4);
    EXPECT_EQ(cVertexType::SizeOf(cVertexType::UByte), 1);
    EXPECT_EQ(cVertexType::SizeOf(static_cast<cVertexType::Enum>(2)), 0);
}

TEST(cVertex, HasUsageGivesTheFirstAttributesOffsetAndCount)
{
    cVertex::Format f;
    // Add returns the index the attribute gets, so the format's entries keep their order of
    // adding.
    EXPECT_EQ(f.Add("Pos", cVertexUsage::Pos, cVertexType::Float, 3), 0);
    EXPECT_EQ(f.Add("Color", cVertexUsage::Color, cVertexType::UByte, 4), 1);
    EXPECT_EQ(f.Add("TexCoord", cVertexUsage::TexCoord, cVertexType::Float, 2), 2);
    f.Add("TexCoord1", cVertexUsage::TexCoord, cVertexType::Float, 3);
    int offset = -1, count = -1;
    // The offset is in bytes: 3 floats of Pos (12) plus 4 UByte of Color (4) gives 16; the count
    // is the first TexCoord's 2, not TexCoord1's 3.
    EXPECT_TRUE(f.HasUsage(cVertexUsage::TexCoord, &offset, &count));
    EXPECT_EQ(offset, 16);
    EXPECT_EQ(count, 2);
    // Both outputs may be null when only presence matters.
    EXPECT_TRUE(f.HasUsage(cVertexUsage::Pos, nullptr, nullptr));
    offset = count = -1;
    // On a miss the outputs are not written, so the -1 set before the call remains.
    EXPECT_FALSE(f.HasUsage(cVertexUsage::Normal, &offset, &count));
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(count, -1);
    EXPECT_STREQ(f[2].Name.c_str(), "TexCoord");
}

TEST(cVertex, BuiltFormatsMatchTheirStructs)
{
    struct Case
    {
        const char* Name;
        cVertex::Format Format;
        int Size;
        int Attribs;
    };
    // Each built format must match its struct's size, hold the given number of valid attributes
    // and start with a Pos attribute.
    const Case cases[] = {
        {"PositionColoredTextured2", cVertex::PositionColoredTextured2::GetFormat(),
         sizeof(cVertex::PositionColoredTextured2), 4},
        {"Particle", cVertex::Particle::GetFormat(), sizeof(cVertex::Particle), 5},
        {"Bump", cVertex::Bump::GetFormat(), sizeof(cVertex::Bump), 5},
        {"Anim", cVertex::Anim::GetFormat(), sizeof(cVertex::Anim), 7},
        {"ShadowVolume", cVertex::ShadowVolume::GetFormat(), sizeof(cVertex::ShadowVolume), 9},
        {"PaddingInfo", cVertex::PaddingInfo::GetFormat(), sizeof(cVertex::PaddingInfo), 9},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Stride(c.Format), c.Size) << c.Name;
        EXPECT_EQ(c.Format.Count(), c.Attribs) << c.Name;
        for (int i = 0; i < c.Format.Count(); i++)
            EXPECT_TRUE(c.Format[i].IsValid()) << c.Name << " attribute " << i;
        EXPECT_EQ(c.Format[0].Usage, cVertexUsage::Pos) << c.Name;
    }
    // ShadowVolume holds three positions, then Indices and Weights in turn for each of them.
    cVertex::Format shadow = cVertex::ShadowVolume::GetFormat();
    const char* names[9] = {"Pos0",     "Pos1",     "Pos2",     "Indices0", "Weights0",
                            "Indices1", "Weights1", "Indices2", "Weights2"};
    for (int i = 0; i < 9; i++)
        EXPECT_STREQ(shadow[i].Name.c_str(), names[i]);
    cVertex::Format padding = cVertex::PaddingInfo::GetFormat();
    EXPECT_STREQ(padding[8].Name.c_str(), "Pos8");
    // The ninth PaddingInfo attribute is named Pos8 but carries the Color usage.
    EXPECT_EQ(padding[8].Usage, cVertexUsage::Color);
    cVertex::Format anim = cVertex::Anim::GetFormat();
    EXPECT_STREQ(anim[5].Name.c_str(), "Indices");
    EXPECT_EQ(anim[6].Usage, cVertexUsage::Weights);
}

TEST(cVertex, RegisterStoresTheBackEndsAnswersInTableOrder)
{
    // The IDs are -1 only while no Init in this process has registered formats, so this check
    // depends on the case running first or alone.
    EXPECT_EQ(cVertex::PositionColored::FormatID, -1);
    EXPECT_EQ(cVertex::PaddingInfo::FormatID, -1);
    cRenderRecorder::Calls.clear();
    ASSERT_TRUE(cRender::Init(0));
    std::vector<std::string> counts = cRenderRecorder::Only("AddVertexFormat");
    // Attribute counts in registration order; the last four match Bump 5, Anim 7, ShadowVolume 9
    // and PaddingInfo 9 above.
    const int attribs[14] = {2, 3, 4, 5, 2, 3, 3, 1, 1, 2, 5, 7, 9, 9};
    ASSERT_EQ(counts.size(), 14u);
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(counts[i], "AddVertexFormat " + std::to_string(attribs[i])) << i;
    const int ids[14] = {cVertex::PositionColored::FormatID,
                         cVertex::PositionColoredTextured::FormatID,
                         cVertex::PositionColoredTextured2::FormatID,
                         cVertex::Particle::FormatID,
                         cVertex::PositionNormal::FormatID,
                         cVertex::PositionNormalColored::FormatID,
                         cVertex::PositionNormalTextured::FormatID,
                         cVertex::PositionOnly::FormatID,
                         cVertex::PositionRhw::FormatID,
                         cVertex::PositionTextured::FormatID,
                         cVertex::Bump::FormatID,
                         cVertex::Anim::FormatID,
                         cVertex::ShadowVolume::FormatID,
                         cVertex::PaddingInfo::FormatID};
    // The recorder answers 0 to 13 in turn, so each FormatID equals its place in the registration
    // order.
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(ids[i], i);
    // Free leaves the IDs as they are.
    cRender::Free();
    EXPECT_EQ(cVertex::PaddingInfo::FormatID, 13);
}
