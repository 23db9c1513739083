// The frame grab handed to the screenshot dialog, on real GL (Xvfb, Mesa):
// a known clear comes back in the saved file, and without a drawing area no
// dialog is shown. The dialog is this program's cIO_ScreenShotDialog.
#include "render/cRenderGLTestKit.h"

#include <gtk/gtk.h>

#include "io/cIOImage.h"
#include "io/cImage.h"
#include "io/cImageCompare.h"

using namespace quorl;

namespace
{
int& Shown()
{
    static int n = 0;
    return n;
}
std::string& Answer()
{
    static std::string* s = new std::string;
    return *s;
}
} // namespace

namespace quorl
{
extern GtkWidget* cLinuxMain_DrawingArea;

bool cIO_ScreenShotDialog(const char*, cStr* chosen)
{
    Shown()++;
    *chosen = Answer().c_str();
    return true;
}
} // namespace quorl

namespace
{
class ScreenShot : public glkit::GLTest
{
  protected:
    void TearDown() override
    {
        cLinuxMain_DrawingArea = nullptr;
        glkit::GLTest::TearDown();
    }
};

TEST_F(ScreenShot, GrabbedFrameIsSavedAndNoAreaShowsNoDialog)
{
    Shown() = 0;
    cIO::MakeAndSaveScreenShot();
    EXPECT_EQ(Shown(), 0);

    static GtkWidget area;
    area.allocation.width = 30;
    area.allocation.height = 20;
    cLinuxMain_DrawingArea = &area;
    glDisable(GL_SCISSOR_TEST);
    ClearTo(1, 0, 0);
    Answer() = glkit::Root() + "/shot.png";
    cIO::MakeAndSaveScreenShot();
    EXPECT_EQ(Shown(), 1);
    cImage saved;
    ASSERT_TRUE(cIO::LoadImage(Answer().c_str(), &saved));
    EXPECT_EQ(saved.Width, 30);
    EXPECT_EQ(saved.Height, 20);
    int bpp = cFormat::BytesPerPixel(saved.Format);
    ASSERT_GE(bpp, 3);
    EXPECT_EQ(saved.Pixels[0], 255);
    EXPECT_EQ(saved.Pixels[1], 0);
    EXPECT_EQ(saved.Pixels[bpp * 599 + 2], 0);
}
} // namespace
