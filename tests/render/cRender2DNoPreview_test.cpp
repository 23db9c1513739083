// The no-preview cross against the recording back end: the twelve vertices of
// the layout for a square, a wide and a moved rectangle, the index table and
// the states it forces.
#include <vector>

#include "cDrawRecorder.h"
#include "render/cRenderDraw.h"

namespace quorl
{
namespace
{
using V = cVertex::PositionColored;
using Pts = std::vector<std::pair<float, float>>;

TEST_F(DrawTest, NoPreviewVertices)
{
    const Pts square = {{20, 145}, {20, 138}, {138, 20},  {145, 20},  {145, 27},  {27, 145},
                        {20, 20},  {27, 20},  {145, 138}, {145, 145}, {138, 145}, {20, 27}};
    Pts moved;
    for (auto p : square)
        moved.push_back({p.first + 100, p.second + 50});
    // 330 x 165: box x 122.5-207.5, y 20-145, d = 14, e = 7.
    const Pts wide = {{122.5f, 145}, {122.5f, 138}, {193.5f, 20},  {207.5f, 20},
                      {207.5f, 27},  {136.5f, 145}, {122.5f, 20},  {136.5f, 20},
                      {207.5f, 138}, {207.5f, 145}, {193.5f, 145}, {122.5f, 27}};
    struct Case
    {
        cRect rect;
        Pts points;
    } cases[] = {
        {cRect(0, 0, 165, 165), square}, {cRect(100, 50, 265, 215), moved}, {cRect(0, 0, 330, 165), wide}};
    for (const Case& c : cases)
    {
        cRender::SetDepthState(5);
        cRender::SetCullMode(cCullMode::Back);
        cDrawRecorder::Forget();
        cRender::DrawNoPreview(c.rect, cColor(1, 0, 0, 1));
        const cDrawRecord& d = OnlyDraw();
        ASSERT_EQ(d.VertexCount, 12);
        Pts got;
        for (int i = 0; i < 12; i++)
        {
            V v = d.Vertex<V>(i);
            got.push_back({v.Pos.x, v.Pos.y});
            EXPECT_EQ(v.Pos.z, 0.0f);
            EXPECT_EQ(v.Color, 0xFF0000FFu);
        }
        EXPECT_EQ(got, c.points) << c.rect.MaxX;
        EXPECT_EQ(d.Indices, (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4,  0, 4,  5,
                                               6, 7, 8, 6, 8, 9, 6, 9, 10, 6, 10, 11}));
        EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "SolidUI");
        EXPECT_EQ(cDrawRecorder::Only("SetDepthState"), std::vector<std::string>{"SetDepthState -1"});
        EXPECT_EQ(cDrawRecorder::Only("SetCullMode"), std::vector<std::string>{"SetCullMode 0"});
    }
}

} // namespace
} // namespace quorl
