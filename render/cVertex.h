// Vertex formats: what one attribute of a vertex is (name, usage, component
// type and count), a packed list of them, and the fourteen layouts that the
// primitives fill, each with the format ID that cVertex::Register stores.
// Attributes are packed without gaps; names are the shader inputs, case
// included. No GL types here: the back end turns a format into pointers.
#pragma once

#include "core/cList.h"
#include "core/cStr.h"
#include "core/cVec2.h"
#include "core/cVec3.h"
#include "core/cVec4.h"

namespace quorl
{

// Both enumerations take any int, so a stray value is refused, not undefined.
struct cVertexUsage
{
    enum Enum : int
    {
        Color = 0, // also every attribute without a usage of its own
        Pos = 1,
        Normal = 2,
        TexCoord = 3,
        Tangent = 4,
        BiTangent = 5,
        Indices = 6,
        Weights = 7
    };
};

struct cVertexType
{
    enum Enum : int
    {
        Float = 0, // 32-bit float
        UByte = 1  // unsigned byte, reaches the shader normalised to 0..1
    };

    // Bytes of one component: 4, 1, or 0 for any other value.
    static int SizeOf(Enum type);
};

class cVertex
{
  public:
    class Attrib
    {
      public:
        cStr Name;
        cVertexUsage::Enum Usage = cVertexUsage::Color;
        cVertexType::Enum Type = cVertexType::Float;
        int Count = 0;

        // Whether type and count suit the usage (a rule per usage).
        bool IsValid() const;
    };

    // The attributes in order; attribute i starts where i - 1 ends.
    class Format : public cList<Attrib>
    {
      public:
        // Appends an attribute (the name copied); answers its index.
        int Add(const char* name, cVertexUsage::Enum usage, cVertexType::Enum type, int count);
        // The first attribute of that usage: its byte offset and count.
        bool HasUsage(cVertexUsage::Enum usage, int* offset, int* count) const;
    };

    // ---- the registered layouts, in registration order (IDs 0..13)

    // A UByte x 4 colour is one 32-bit value: red in bits 0-7 .. alpha 24-31.
    struct PositionColored
    {
        cVec3 Pos;
        unsigned int Color;
        static inline int FormatID = -1;
    };
    struct PositionColoredTextured
    {
        cVec3 Pos;
        unsigned int Color;
        cVec2 TexCoord;
        static inline int FormatID = -1;
    };
    struct PositionColoredTextured2
    {
        cVec3 Pos;
        unsigned int Color;
        cVec2 TexCoord0;
        cVec2 TexCoord1;
        static inline int FormatID = -1;
        static Format GetFormat();
    };
    struct Particle
    {
        cVec3 Pos;
        unsigned int Color;
        cVec2 TexCoord;
        cVec2 RightUp;
        cVec3 Forward;
        static inline int FormatID = -1;
        static Format GetFormat();
    };
    struct PositionNormal
    {
        cVec3 Pos;
        cVec3 Normal;
        static inline int FormatID = -1;
    };
    struct PositionNormalColored
    {
        cVec3 Pos;
        cVec3 Normal;
        unsigned int Color;
        static inline int FormatID = -1;
    };
    struct PositionNormalTextured
    {
        cVec3 Pos;
        cVec3 Normal;
        cVec2 TexCoord;
        static inline int FormatID = -1;
    };
    struct PositionOnly
    {
        cVec3 Pos;
        static inline int FormatID = -1;
    };
    struct PositionRhw
    {
        cVec4 Pos;
        static inline int FormatID = -1;
    };
    struct PositionTextured
    {
        cVec3 Pos;
        cVec2 TexCoord;
        static inline int FormatID = -1;
    };
    struct Bump
    {
        cVec3 Pos;
        cVec3 Normal;
        cVec2 TexCoord;
        cVec3 Tangent;
        cVec3 BiTangent;
        static inline int FormatID = -1;
        static Format GetFormat();
    };
    struct Anim
    {
        cVec3 Pos;
        cVec3 Normal;
        cVec2 TexCoord;
        cVec3 Tangent;
        cVec3 BiTangent;
        cVec4 Indices;
        cVec4 Weights;
        static inline int FormatID = -1;
        static Format GetFormat();
    };
    struct ShadowVolume
    {
        cVec3 Pos0;
        cVec3 Pos1;
        cVec3 Pos2;
        cVec4 Indices0;
        cVec4 Weights0;
        cVec4 Indices1;
        cVec4 Weights1;
        cVec4 Indices2;
        cVec4 Weights2;
        static inline int FormatID = -1;
        static Format GetFormat();
    };
    struct PaddingInfo
    {
        cVec3 Pos0;
        cVec4 Pos[8]; // "Pos1" .. "Pos8"
        static inline int FormatID = -1;
        static Format GetFormat();
    };

    // Registers the fourteen layouts with the renderer in the order above and
    // stores each answer (-1 for a refused one) in its FormatID.
    static void Register();
};

static_assert(sizeof(cVertex::PositionColored) == 16, "layout must match its format");
static_assert(sizeof(cVertex::PositionColoredTextured) == 24, "layout must match its format");
static_assert(sizeof(cVertex::PositionColoredTextured2) == 32, "layout must match its format");
static_assert(sizeof(cVertex::Particle) == 44, "layout must match its format");
static_assert(sizeof(cVertex::PositionNormal) == 24, "layout must match its format");
static_assert(sizeof(cVertex::PositionNormalColored) == 28, "layout must match its format");
static_assert(sizeof(cVertex::PositionNormalTextured) == 32, "layout must match its format");
static_assert(sizeof(cVertex::PositionOnly) == 12, "layout must match its format");
static_assert(sizeof(cVertex::PositionRhw) == 16, "layout must match its format");
static_assert(sizeof(cVertex::PositionTextured) == 20, "layout must match its format");
static_assert(sizeof(cVertex::Bump) == 56, "layout must match its format");
static_assert(sizeof(cVertex::Anim) == 88, "layout must match its format");
static_assert(sizeof(cVertex::ShadowVolume) == 132, "layout must match its format");
static_assert(sizeof(cVertex::PaddingInfo) == 140, "layout must match its format");

} // namespace quorl
