// GL back end, vertex formats, buffers and draws, on real GL (Xvfb, Mesa):
// bindings read back from GL, draws counted by a primitives query and
// checked by pixel read-back. Shaders here draw in clip space directly.
#include "cRenderGLTestKit.h"

#include <cstring>

#include "render/cVertex.h"

using namespace quorl;
using glkit::FlatShader;
using glkit::FullTriangle;
using glkit::PrimitiveQuery;

namespace
{
// Triangles pass through a tessellation stage with all levels 1, so each
// patch of three becomes one triangle again; quads give two.
std::string TessShader(const char* domain, int vertices)
{
    // Position of each generated vertex: for quads a bilinear blend with gl_in taken in the order
    // 0, 1, 3, 2, so tess coordinate (0,0) is corner 0, (1,0) is corner 1, (1,1) is corner 2 and
    // (0,1) is corner 3; for triangles the barycentric sum of the three corners.
    std::string corner =
        std::string(domain) == "quads"
            ? "mix(mix(gl_in[0].gl_Position, gl_in[1].gl_Position, gl_TessCoord.x),"
              " mix(gl_in[3].gl_Position, gl_in[2].gl_Position, gl_TessCoord.x), gl_TessCoord.y)"
            : "gl_TessCoord.x * gl_in[0].gl_Position + gl_TessCoord.y * gl_in[1].gl_Position +"
              " gl_TessCoord.z * gl_in[2].gl_Position";
    // The source is one text with a header comment per stage, in the same layout as the raw
    // shaders below. All four outer levels and both inner levels are set to 1, and the triangle
    // domain reads only outer 0 to 2 and inner 0. The evaluation stage takes the colour of control
    // point 0 for the whole primitive.
    return std::string("// Clip-space patches, tessellated once.\n\n// Vertex shader\n"
                       "in vec3 Pos;\nin vec4 Color;\nout vec4 vColor;\n\n"
                       "void main()\n{\n    gl_Position = vec4(Pos, 1.0);\n    vColor = Color;\n}\n\n"
                       "// Tessellation Control shader\nlayout(vertices = ") +
           std::to_string(vertices) +
           ") out;\nin vec4 vColor[];\nout vec4 tColor[];\n\nvoid main()\n{\n"
           "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
           "    tColor[gl_InvocationID] = vColor[gl_InvocationID];\n"
           "    gl_TessLevelOuter[0] = 1.0;\n    gl_TessLevelOuter[1] = 1.0;\n"
           "    gl_TessLevelOuter[2] = 1.0;\n    gl_TessLevelOuter[3] = 1.0;\n"
           "    gl_TessLevelInner[0] = 1.0;\n    gl_TessLevelInner[1] = 1.0;\n}\n\n"
           "// Tessellation Evaluation shader\nlayout(" +
           domain +
           ") in;\nin vec4 tColor[];\nout vec4 vColor;\n\nvoid main()\n{\n    gl_Position = " + corner +
           ";\n    vColor = tColor[0];\n}\n\n"
           "// Fragment shader\nin vec4 vColor;\nout vec4 FragColor;\n\nvoid main()\n{\n    FragColor = "
           "vColor;\n}\n";
}

// A tessellation control stage that does not compile: it must stay out.
const char* const BrokenTessShader = R"(// A broken optional stage.

// Vertex shader
in vec3 Pos;
in vec4 Color;
out vec4 vColor;

void main()
{
    gl_Position = vec4(Pos, 1.0);
    vColor = Color;
}

// Tessellation Control shader
layout(vertices = 3) out;
void main() { this does not compile; }

// Fragment shader
in vec4 vColor;
out vec4 FragColor;

void main()
{
    FragColor = vColor;
}
)";

// No inputs at all, for a format without attributes.
const char* const EmptyShader = R"(// One fixed point.

// Vertex shader
void main()
{
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}

// Fragment shader
out vec4 FragColor;

void main()
{
    FragColor = vec4(1.0);
}
)";

// These are the expected ReadPixel results for the colours the draws produce; Black is what
// ClearTo(0, 0, 0) leaves where nothing was drawn.
const unsigned Red = 0xFF0000FFu, Green = 0xFF00FF00u, Black = 0xFF000000u;

// The fixture overrides the base's SetUpFiles hook to write every shader these tests load by name
// from data/Shaders.
class Buffers : public glkit::GLTest
{
  protected:
    void SetUpFiles() override
    {
        glkit::WriteFile("data/Shaders/Flat.glsl", FlatShader);
        // Tess3 turns each three-vertex patch back into one triangle, and Tess4 turns each
        // four-vertex quad patch into two.
        glkit::WriteFile("data/Shaders/Tess3.glsl", TessShader("triangles", 3));
        glkit::WriteFile("data/Shaders/Tess4.glsl", TessShader("quads", 4));
        glkit::WriteFile("data/Shaders/BrokenTess.glsl", BrokenTessShader);
        glkit::WriteFile("data/Shaders/Empty.glsl", EmptyShader);
    }
    // Returns the shader ID for a file name, linked against the given vertex format, and is
    // negative on failure. The PositionColored default matches the Pos and Color inputs of the
    // tessellation sources.
    int Shader(const char* name, int format = cVertex::PositionColored::FormatID)
    {
        return cRender::GetShaderID(name, format, nullptr, nullptr);
    }
    // Reads one location's enabled flag straight from GL, so the tests check the state the back
    // end left rather than its own bookkeeping.
    static GLint AttribEnabled(int location)
    {
        GLint v = 0;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &v);
        return v;
    }
};
} // namespace

// The fourteen built-in layouts must hold IDs 0 to 13 in this order, and GetVertexSize gives their
// strides in bytes; IDs outside that range give 0.
TEST_F(Buffers, RegisteredLayoutsHaveIDsInOrderAndTheirStrides)
{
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
    // PositionColored's 16 is three floats (12) plus four colour bytes, as the packing test below
    // confirms; PositionOnly's 12 is its three position floats alone.
    const int strides[14] = {16, 24, 32, 44, 24, 28, 32, 12, 16, 20, 56, 88, 132, 140};
    for (int i = 0; i < 14; i++)
    {
        EXPECT_EQ(ids[i], i);
        EXPECT_EQ(cRender::GetVertexSize(i), strides[i]) << "layout " << i;
    }
    EXPECT_EQ(cRender::GetVertexSize(-1), 0);
    EXPECT_EQ(cRender::GetVertexSize(14), 0);
    // UsedAttribs is 9 after the built-ins; the registration test below sees it move to 16.
    EXPECT_EQ(cRenderGL_VERTEX_FORMAT::UsedAttribs, 9);
}

TEST_F(Buffers, SixteenAttributesAcceptedSeventeenOrAnInvalidOneRefused)
{
    cVertex::Format f;
    // Sixteen one-float attributes of 4 bytes each make the largest format that is accepted.
    for (int i = 0; i < 16; i++)
        f.Add(cStr::Format("A%d", i).c_str(), cVertexUsage::Color, cVertexType::Float, 1);
    // The counters are taken first so the test can show that the refused seventeenth attribute
    // changes neither UsedAttribs nor the format table.
    int used = cRenderGL_VERTEX_FORMAT::UsedAttribs;
    int count = s_VertexFormats.Count();
    f.Add("A16", cVertexUsage::Color, cVertexType::Float, 1);
    EXPECT_EQ(cRender::AddVertexFormat(f), -1);
    EXPECT_EQ(cRenderGL_VERTEX_FORMAT::UsedAttribs, used);
    EXPECT_EQ(s_VertexFormats.Count(), count);

    // Dropping index 16 leaves sixteen floats. The format is accepted with the next free ID, its
    // stride is 16 × 4 = 64, and UsedAttribs rises to 16.
    f.Remove(16);
    int id = cRender::AddVertexFormat(f);
    EXPECT_EQ(id, count);
    EXPECT_EQ(cRender::GetVertexSize(id), 64);
    EXPECT_EQ(cRenderGL_VERTEX_FORMAT::UsedAttribs, 16);

    cVertex::Format bad;
    // A position of two floats is refused with -1, the same as the over-long format.
    bad.Add("Pos", cVertexUsage::Pos, cVertexType::Float, 2);
    EXPECT_EQ(cRender::AddVertexFormat(bad), -1);
    // Equal formats are not merged.
    EXPECT_EQ(cRender::AddVertexFormat(f), count + 1);
}

TEST_F(Buffers, PositionAndByteColourPackToStride16)
{
    // This reads the back end's own table entry. Attribute 1 starts right after the 12 position
    // bytes, and slot 2 has Count 0 because the format has only two attributes.
    const cRenderGL_VERTEX_FORMAT& f = s_VertexFormats[cVertex::PositionColored::FormatID];
    EXPECT_EQ(f.Stride, 16);
    EXPECT_EQ(f.Attribs[0].Offset, 0);
    EXPECT_EQ(f.Attribs[0].Count, 3);
    EXPECT_EQ(f.Attribs[1].Offset, 12);
    EXPECT_EQ(f.Attribs[1].Type, cVertexType::UByte);
    EXPECT_EQ(f.Attribs[2].Count, 0);
    EXPECT_EQ(f.Format[1].Name.c_str(), std::string("Color")); // a deep copy of the names
}

TEST_F(Buffers, EveryLayoutDrawsThroughItsPositionAttribute)
{
    // Each layout's position input: layouts 12 and 13 name it Pos0, and layout 8's shader reads it
    // as vec4.
    struct Layout
    {
        int ID;
        const char* PosName;
        const char* PosType;
    };
    const Layout layouts[14] = {{0, "Pos", "vec3"},   {1, "Pos", "vec3"},  {2, "Pos", "vec3"},
                                {3, "Pos", "vec3"},   {4, "Pos", "vec3"},  {5, "Pos", "vec3"},
                                {6, "Pos", "vec3"},   {7, "Pos", "vec3"},  {8, "Pos", "vec4"},
                                {9, "Pos", "vec3"},   {10, "Pos", "vec3"}, {11, "Pos", "vec3"},
                                {12, "Pos0", "vec3"}, {13, "Pos0", "vec3"}};
    for (const Layout& l : layouts)
    {
        std::string name = "Layout" + std::to_string(l.ID);
        // Each layout gets its own generated shader, which places its position input straight in
        // clip space and paints green. Any layout whose position attribute is wired wrongly then
        // fails the pixel check.
        glkit::WriteFile("data/Shaders/" + name + ".glsl",
                         std::string("// Positions of one layout, in one colour.\n\n// Vertex shader\nin ") +
                             l.PosType + " " + l.PosName + ";\n\nvoid main()\n{\n    gl_Position = vec4(" +
                             l.PosName +
                             ".xyz, 1.0);\n}\n\n// Fragment shader\nout vec4 FragColor;\n\n"
                             "void main()\n{\n    FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n}\n");
        int sh = cRender::GetShaderID(name.c_str(), l.ID, nullptr, nullptr);
        ASSERT_GE(sh, 0) << name;
        int stride = cRender::GetVertexSize(l.ID);
        // Three vertices of the layout's stride, all zero except the position copied to the start
        // of each one. The copy is 16 bytes in the vec4 case, so w = 1 is written, and 12 bytes
        // otherwise.
        std::vector<unsigned char> bytes(static_cast<size_t>(stride) * 3, 0);
        // The corners (-1,-1), (3,-1) and (-1,3) form one triangle that covers the whole clip
        // square, so the pixel at (32, 32) must be green.
        const float corners[3][4] = {{-1, -1, 0, 1}, {3, -1, 0, 1}, {-1, 3, 0, 1}};
        for (int v = 0; v < 3; v++)
            memcpy(&bytes[static_cast<size_t>(v * stride)], corners[v],
                   std::string(l.PosType) == "vec4" ? 16 : 12);

        ClearTo(0, 0, 0);
        cRender::SetShader(sh);
        // The query counts the primitives of the draws made before End, so exactly one triangle is
        // expected per layout.
        PrimitiveQuery q;
        cRender::DrawArrays(cTopology::TriangleList, bytes.data(), 3);
        EXPECT_EQ(q.End(), 1u) << name;
        EXPECT_EQ(ReadPixel(32, 32), Green) << name;
    }
}

TEST_F(Buffers, EveryTopologyCountsItsPrimitives)
{
    // Eight vertices that step 0.2 in x from -0.9 and alternate y between -0.5 and 0.5, so no line
    // or strip triangle is degenerate.
    cVertex::PositionColored v[8];
    for (int i = 0; i < 8; i++)
        v[i] = {cVec3(-0.9f + 0.2f * i, (i & 1) ? 0.5f : -0.5f, 0), Red};
    struct Case
    {
        const char* Shader;
        cTopology::Enum Topology;
        int Vertices;
        GLuint Primitives;
    };
    // Expected counts: 6 points; 6/2 = 3 lines; 6 - 1 = 5 strip lines; 6/3 = 2 triangles; 6 - 2 =
    // 4 strip triangles; 6/3 = 2 triangle patches of one triangle each; and 8/4 = 2 quad patches
    // of two triangles each, which gives 4.
    const Case cases[] = {{"Flat", cTopology::PointList, 6, 6},     {"Flat", cTopology::LineList, 6, 3},
                          {"Flat", cTopology::LineStrip, 6, 5},     {"Flat", cTopology::TriangleList, 6, 2},
                          {"Flat", cTopology::TriangleStrip, 6, 4}, {"Tess3", cTopology::Patches3, 6, 2},
                          {"Tess4", cTopology::Patches4, 8, 4}};
    for (const Case& c : cases)
    {
        int sh = Shader(c.Shader);
        ASSERT_GE(sh, 0) << c.Shader;
        cRender::SetShader(sh);
        PrimitiveQuery q;
        cRender::DrawArrays(c.Topology, v, c.Vertices);
        EXPECT_EQ(q.End(), c.Primitives) << "topology " << c.Topology;
        // Patches3 and Patches4 are the only cases in this table at or past Patches3, and each of
        // their draws must have set GL_PATCH_VERTICES to its patch size.
        if (c.Topology >= cTopology::Patches3)
        {
            EXPECT_EQ(GetInt(GL_PATCH_VERTICES), c.Topology == cTopology::Patches3 ? 3 : 4);
        }
    }
}

TEST_F(Buffers, BoundBufferDrawsSizeOverStrideVerticesOrOnePatchWithTessellation)
{
    // Three 12-byte positions that cover the clip square. The draws below pass no vertex count, so
    // the count comes from the buffer's 36 bytes over the PositionOnly stride of 12, which is 3.
    cVertex::PositionOnly tri[3] = {{cVec3(-1, -1, 0)}, {cVec3(3, -1, 0)}, {cVec3(-1, 3, 0)}};
    int vb = cRender::AddVertexBuffer(tri, sizeof(tri));
    ASSERT_EQ(sizeof(tri), 36u);
    glkit::WriteFile("data/Shaders/Only.glsl",
                     "// Positions only, in green.\n\n// Vertex shader\nin vec3 Pos;\n\n"
                     "void main()\n{\n    gl_Position = vec4(Pos, 1.0);\n}\n\n"
                     "// Fragment shader\nout vec4 FragColor;\n\nvoid main()\n{\n"
                     "    FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n}\n");
    cRender::SetShader(Shader("Only", cVertex::PositionOnly::FormatID));
    cRender::SetVertexBuffer(vb);
    ClearTo(0, 0, 0);
    {
        PrimitiveQuery q;
        // With no pointer or count, the draw reads the bound vertex buffer with the current
        // shader's format.
        cRender::DrawArrays(cTopology::TriangleList);
        EXPECT_EQ(q.End(), 1u);
    }
    EXPECT_EQ(ReadPixel(32, 32), Green);

    // The same bound buffer read as PositionColored vertices with a
    // tessellation stage: a triangle list becomes one patch of three.
    cVertex::PositionColored colored[3];
    FullTriangle(colored, Red);
    // The buffer holds 48 bytes, and at stride 16 that is 3 vertices. With Tess3 bound, the
    // triangle list is sent as patches of three, which gives one patch and so one triangle.
    int vb2 = cRender::AddVertexBuffer(colored, sizeof(colored));
    cRender::SetShader(Shader("Tess3"));
    cRender::SetVertexBuffer(vb2);
    ClearTo(0, 0, 0);
    PrimitiveQuery q;
    cRender::DrawArrays(cTopology::TriangleList);
    EXPECT_EQ(q.End(), 1u);
    EXPECT_EQ(GetInt(GL_PATCH_VERTICES), 3);
    EXPECT_EQ(ReadPixel(32, 32), Red);
}

TEST_F(Buffers, AFailedTessellationStageStaysOutAndTrianglesStillDraw)
{
    // The file has a vertex stage, a failing control stage and a fragment stage. The program still
    // builds, with TessControlShader left at 0.
    int sh = Shader("BrokenTess");
    ASSERT_GE(sh, 0);
    EXPECT_EQ(s_Shaders[sh].TessControlShader, 0u);
    cVertex::PositionColored v[3];
    FullTriangle(v, Red);
    cRender::SetShader(sh);
    ClearTo(0, 0, 0);
    PrimitiveQuery q;
    // Without the control stage the list draws as plain triangles: one primitive, no GL error left
    // behind and a red centre.
    cRender::DrawArrays(cTopology::TriangleList, v, 3);
    EXPECT_EQ(q.End(), 1u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ReadPixel(32, 32), Red);
}

TEST_F(Buffers, IndexSizePicksShortOrIntIndices)
{
    // Left half red, right half green, each a quad of two triangles.
    cVertex::PositionColored v[8] = {
        {cVec3(-1, -1, 0), Red},  {cVec3(0, -1, 0), Red},   {cVec3(0, 1, 0), Red},   {cVec3(-1, 1, 0), Red},
        {cVec3(0, -1, 0), Green}, {cVec3(1, -1, 0), Green}, {cVec3(1, 1, 0), Green}, {cVec3(0, 1, 0), Green}};
    // The same twelve indices in two widths; each group of six splits one quad into triangles
    // (0,1,2) and (0,2,3).
    const unsigned short shorts[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    const unsigned ints[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    cRender::SetShader(Shader("Flat"));
    for (int size : {2, 4})
    {
        ClearTo(0, 0, 0);
        PrimitiveQuery q;
        // Size 2 reads the indices as unsigned shorts and size 4 as unsigned ints; either way, 12
        // indices give 4 triangles.
        cRender::DrawIndexed(cTopology::TriangleList, v, 8,
                             size == 2 ? static_cast<const void*>(shorts) : ints, 12, size);
        EXPECT_EQ(q.End(), 4u) << size;
        // Pixel x 16 lies in the left, red half and x 48 in the right, green half.
        EXPECT_EQ(ReadPixel(16, 32), Red) << size;
        EXPECT_EQ(ReadPixel(48, 32), Green) << size;
    }

    // The bound form reads the same from its own buffers.
    int vb = cRender::AddVertexBuffer(v, sizeof(v));
    // An index buffer of 12 two-byte indices; the argument-free DrawIndexed takes its count and
    // index size from this buffer.
    int ib = cRender::AddIndexBuffer(shorts, 12, 2);
    cRender::SetVertexBuffer(vb);
    cRender::SetIndexBuffer(ib);
    ClearTo(0, 0, 0);
    cRender::DrawIndexed(cTopology::TriangleList);
    EXPECT_EQ(ReadPixel(16, 32), Red);
    EXPECT_EQ(ReadPixel(48, 32), Green);
}

TEST_F(Buffers, AddingABufferKeepsTheCurrentBinding)
{
    // 48 zero bytes are enough, because this test checks only sizes and bindings and draws
    // nothing.
    unsigned char data[48] = {};
    int ids[3];
    for (int& id : ids)
        id = cRender::AddVertexBuffer(data, sizeof(data));
    cRender::SetVertexBuffer(ids[2]);
    // Adding a buffer after a SetVertexBuffer must leave both GL's array-buffer binding and
    // s_CurVertexBufferID on the chosen buffer, so later argument-free draws still read it.
    cRender::AddVertexBuffer(data, 12);
    EXPECT_EQ(static_cast<GLuint>(GetInt(GL_ARRAY_BUFFER_BINDING)), s_VertexBuffers[ids[2]].Name);
    EXPECT_EQ(s_CurVertexBufferID, ids[2]);

    int ib = cRender::AddIndexBuffer(data, 4, 4);
    cRender::SetIndexBuffer(ib);
    // The same holds for index buffers, and the new buffer records its own count (6) and index
    // size (2).
    int ib2 = cRender::AddIndexBuffer(data, 6, 2);
    EXPECT_EQ(static_cast<GLuint>(GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING)), s_IndexBuffers[ib].Name);
    EXPECT_EQ(s_IndexBuffers[ib2].Count, 6);
    EXPECT_EQ(s_IndexBuffers[ib2].IndexSize, 2);

    GLint size = 0, usage = 0;
    // The test binds directly through GL to read the first buffer back: it holds exactly the 48
    // bytes given, with static-draw usage.
    glBindBuffer(GL_ARRAY_BUFFER, s_VertexBuffers[ids[0]].Name);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(size, 48);
    EXPECT_EQ(usage, GL_STATIC_DRAW);
}

TEST_F(Buffers, FreeingUnbindsAndFreedIDsComeBackMostRecentFirst)
{
    unsigned char data[16] = {};
    int ids[5];
    for (int& id : ids)
        id = cRender::AddVertexBuffer(data, sizeof(data));
    // Freeing the bound buffer clears both the back end's current ID and GL's binding, so no later
    // draw reads a deleted buffer name.
    cRender::SetVertexBuffer(ids[3]);
    cRender::FreeVertexBuffer(ids[3]);
    EXPECT_EQ(s_CurVertexBufferID, -1);
    EXPECT_EQ(GetInt(GL_ARRAY_BUFFER_BINDING), 0);
    cRender::FreeVertexBuffer(ids[3]); // a second free does nothing
    // The ID sits on the free list only once, despite the double free.
    EXPECT_EQ(s_VertexBuffersFreeID.Count(), 1);

    // The freed ID is handed out again first. Once the free list is empty, new IDs continue past
    // the highest one, at ids[4] + 1.
    EXPECT_EQ(cRender::AddVertexBuffer(data, 4), ids[3]);
    EXPECT_EQ(cRender::AddVertexBuffer(data, 4), ids[4] + 1);

    // Freed 1, 3, 2: newest first gives 2, 3, 1, where oldest first, lowest
    // first and highest first would each give another order.
    cRender::FreeVertexBuffer(ids[1]);
    cRender::FreeVertexBuffer(ids[3]);
    cRender::FreeVertexBuffer(ids[2]);
    EXPECT_EQ(cRender::AddVertexBuffer(data, 4), ids[2]);
    EXPECT_EQ(cRender::AddVertexBuffer(data, 4), ids[3]);
    EXPECT_EQ(cRender::AddVertexBuffer(data, 4), ids[1]);
    // ids[4] + 1 was taken above, so the first fresh ID after the free list empties is ids[4] + 2.
    EXPECT_EQ(cRender::AddVertexBuffer(data, 4), ids[4] + 2);
    cRender::SetVertexBuffer(ids[3]);
    EXPECT_EQ(s_CurVertexBufferID, ids[3]);
    // An out-of-range ID unbinds the vertex buffer rather than keeping the old one.
    cRender::SetVertexBuffer(-5);
    EXPECT_EQ(s_CurVertexBufferID, -1);

    int ib = cRender::AddIndexBuffer(data, 4, 4);
    cRender::SetIndexBuffer(ib);
    // Freeing the bound index buffer likewise clears its current ID and GL's element-array
    // binding.
    cRender::FreeIndexBuffer(ib);
    EXPECT_EQ(s_CurIndexBufferID, -1);
    EXPECT_EQ(GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
}

TEST_F(Buffers, ImmediateDrawsCreateTheDynamicBufferOnceThenRespecifyIt)
{
    cVertex::PositionColored v[3];
    FullTriangle(v, Red);
    EXPECT_EQ(s_DynVertexBufferID, -1);
    cRender::DrawArrays(cTopology::TriangleList, v, 3); // no shader: nothing uploaded
    EXPECT_EQ(s_DynVertexBufferID, -1);

    cRender::SetShader(Shader("Flat"));
    cRender::DrawArrays(cTopology::TriangleList, v, 3);
    // The first upload creates the dynamic buffer. GL reports static-draw usage for it, read
    // through the array binding the draw left on it.
    int dyn = s_DynVertexBufferID;
    ASSERT_GE(dyn, 0);
    GLint usage = 0, size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(usage, GL_STATIC_DRAW);

    ClearTo(0, 0, 0);
    // The second upload respecifies the same buffer, and both GL and the back end's record show
    // dynamic-draw usage and 2 × 16 = 32 bytes for the two vertices sent. Two vertices of a
    // triangle list draw nothing, so the centre stays black.
    cRender::DrawArrays(cTopology::TriangleList, v, 2); // two vertices: no triangle
    EXPECT_EQ(ReadPixel(32, 32), Black);
    EXPECT_EQ(s_DynVertexBufferID, dyn);
    EXPECT_EQ(s_CurVertexBufferID, dyn); // left bound
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(usage, GL_DYNAMIC_DRAW);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(s_VertexBuffers[dyn].Size, 32u);

    const unsigned idx[3] = {0, 1, 2};
    // Immediate indexed draws get their own dynamic index buffer. It is created on the first call,
    // reused on the second and left bound.
    cRender::DrawIndexed(cTopology::TriangleList, v, 3, idx, 3, 4);
    int dynIndex = s_DynIndexBufferID;
    cRender::DrawIndexed(cTopology::TriangleList, v, 3, idx, 3, 4);
    EXPECT_EQ(s_DynIndexBufferID, dynIndex);
    EXPECT_EQ(s_CurIndexBufferID, dynIndex);
    EXPECT_EQ(ReadPixel(32, 32), Red);
}

TEST_F(Buffers, AFreedDynamicBufferIsNotOverwrittenWhenItsIDComesBack)
{
    cVertex::PositionColored v[3];
    FullTriangle(v, Red);
    cRender::SetShader(Shader("Flat"));
    cRender::DrawArrays(cTopology::TriangleList, v, 3);
    int dyn = s_DynVertexBufferID;
    // Freeing the dynamic buffer puts its ID on the free list, and the next AddVertexBuffer takes
    // that ID for the caller's 100 bytes.
    cRender::FreeVertexBuffer(dyn);
    unsigned char mine[100] = {};
    int id = cRender::AddVertexBuffer(mine, sizeof(mine));
    EXPECT_EQ(id, dyn);
    // The next immediate draw must make a new dynamic buffer under another ID and leave the
    // caller's 100-byte buffer as it is.
    cRender::DrawArrays(cTopology::TriangleList, v, 3);
    EXPECT_NE(s_DynVertexBufferID, id);
    EXPECT_EQ(s_VertexBuffers[id].Size, 100u);
}

TEST_F(Buffers, AFormatWithoutAttributesDrawsNothing)
{
    cVertex::Format none;
    // A format with no attributes still registers, with stride 0; the Empty shader has no inputs
    // to link against it.
    int format = cRender::AddVertexFormat(none);
    ASSERT_GE(format, 0);
    EXPECT_EQ(cRender::GetVertexSize(format), 0);
    int sh = cRender::GetShaderID("Empty", format, nullptr, nullptr);
    ASSERT_GE(sh, 0);
    unsigned char data[16] = {};
    int vb = cRender::AddVertexBuffer(data, sizeof(data));
    cRender::SetShader(sh);
    cRender::SetVertexBuffer(vb);
    PrimitiveQuery q;
    // Neither the bound form (16 bytes over a stride of 0) nor the immediate form with four
    // vertices may produce a primitive.
    cRender::DrawArrays(cTopology::PointList);
    cRender::DrawArrays(cTopology::PointList, data, 4);
    EXPECT_EQ(q.End(), 0u);
}

TEST_F(Buffers, DrawsEnableExactlyTheLocationsOfTheShadersFormat)
{
    cRender::SetShader(Shader("Flat"));
    cVertex::PositionColored v[3];
    FullTriangle(v, Red);
    // After a PositionColored draw with Flat, locations 0 and 1 are enabled and every other
    // location up to UsedAttribs is off, so attributes enabled by earlier formats do not stay on.
    cRender::DrawArrays(cTopology::TriangleList, v, 3);
    EXPECT_TRUE(AttribEnabled(0));
    EXPECT_TRUE(AttribEnabled(1));
    for (int i = 2; i < cRenderGL_VERTEX_FORMAT::UsedAttribs; i++)
        EXPECT_FALSE(AttribEnabled(i)) << i;
    // The byte colour must be fetched as normalized, so that 255 reaches the shader as 1.0.
    GLint normalised = 0;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
    EXPECT_TRUE(normalised);
}

TEST_F(Buffers, DrawsWithoutTheirBindingsDoNothing)
{
    cRender::SetShader(Shader("Flat"));
    // With both bindings cleared, the argument-free draws have nothing to read and must return
    // without drawing.
    cRender::SetVertexBuffer(-1);
    cRender::SetIndexBuffer(-1);
    PrimitiveQuery q;
    cRender::DrawArrays(cTopology::TriangleList);
    cRender::DrawIndexed(cTopology::TriangleList);
    EXPECT_EQ(q.End(), 0u);
}
