// The input-test application's side of the framework: the cMain_On... hooks,
// the globals, the frame (clear, grid, coloured cube, widget layers) and the
// Space-held two-choice dialog, which runs nested frames from inside a frame.
// Hooks run on the GTK thread; the nested frames re-enter cMain_OnRender and
// only draw the dialog there, so nothing here holds a lock across them.
#include "app/Main.h"

#include "app/Tests.h"
#include "core/cColor.h"
#include "core/cLog.h"
#include "core/cMath.h"
#include "core/cTimer.h"
#include "io/cIOZip.h"
#include "io/cImage.h"
#include "platform/cInput.h"
#include "platform/cMain.h"
#include "platform/cMessageBox.h"
#include "platform/cSplash.h"
#include "render/cFreeViewer.h"
#include "render/cRender.h"
#include "render/cWidget.h"

namespace quorl
{
// ---- globals

cStr cMain_Title;
cStr cMain_WindowStateFile;
cImage cMain_OnDropImage;
int cMain_ViewerID = -1;
float g_Scale = 1.5f;

namespace
{
// Read by DrawModalDialog to open the dialog and by CloseModalDialog to end its nested frames, so
// both use this one code.
constexpr int SpaceCode = 50;
}

int GetFont()
{
    static const int font = cRender::GetFontID("Calibri B24");
    return font;
}

// ---- hooks

void cMain_OnPreInit()
{
    cSplash::ShowArgs args;
    args.Version = "0.0.0";
    cSplash::Show(args);
}

// A copy of the folder gets Log.txt, leaving *folder as it came; the window-state path is built
// from the folder the same way.
void cMain_OnInitPath(cStr* folder)
{
    cStr log = *folder;
    log.AppendPath("Log.txt");
    cLog::EnableAutoSaveToFile(log.c_str());
    cMain_WindowStateFile = *folder;
    cMain_WindowStateFile.AppendPath("WindowState.bin");
    cIO::SearchZipSources(nullptr);
}

void cMain_OnInit()
{
    // The value goes through long long first: a floating clock value converted straight to
    // unsigned is undefined once out of range, while the integer conversion then wraps into
    // unsigned's range.
    cMath::Randomize(static_cast<unsigned>(static_cast<long long>(cTimer::AcquireClockSeconds())));
    cFreeViewer::CtorArgs args;
    // Base defaults go first, then the derived ones, so any field that both set keeps the
    // cFreeViewer value.
    args.cViewer::CtorArgs::SetDefaults();
    args.SetDefaults();
    cMain_ViewerID = cWidgets::AddWidget(new cFreeViewer(args), 2);
    cFreeViewer* viewer = static_cast<cFreeViewer*>(cWidgets::GetWidget(cMain_ViewerID));
    if (viewer)
    {
        // Set before Update and Home so both see the infinite far plane; the viewer then becomes
        // the renderer's current one, which each frame reads back.
        viewer->State.IsInfiniteFar = true;
        viewer->cViewer::Update();
        viewer->Home();
        cRender::SetViewer(viewer);
    }
    Tests_OnInit();
}

bool cMain_OnClose()
{
    return true;
}
void cMain_OnFree() {}
void cMain_OnPostFree() {}
void cMain_OnCrash() {}
void cMain_OnDrop(const char*) {}
void cMain_OnDropURL(const char*) {}
void cMain_OnActivate() {}
bool cMain_OnDownloadProgress(int)
{
    return true;
}
void cMain_OnSave(cRegistry*) {}
void cMain_OnLoad(const cRegistry&) {}

// ---- frame

void cMain_OnRender(const cRect& rect)
{
    static const int depthState = cRender::GetDepthStateID(true, true, cDepthFunc::LessEqual);
    static const int blendState =
        cRender::GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15);

    cViewer* viewer = cRender::GetViewer();
    if (viewer)
    {
        // The viewport follows the frame's rect before Update, so a resize shows in this frame and
        // in the dialog's layout.
        viewer->State.Viewport = rect;
        viewer->Update();
    }
    cTimer::Acquire();
    cRender::BeginFrame();
    cRender::SetViewer(viewer);
    cInput::Acquire();
    cWidgets::HandleInputEvents();
    cRender::Clear(true, true, cColor::LightGray, 1.0f);
    // This comes after input is read and the background cleared. On the frame that first sees
    // Space down, this call runs whole nested frames that re-enter this function, and this frame
    // goes on to the grid only once they end.
    DrawModalDialog();
    cRender::SetDepthState(depthState);
    cRender::SetBlendState(blendState);
    cRender::SetCullMode(cCullMode::None);
    cRender::GridArgs grid;
    grid.SetDefaults();
    cRender::DrawGrid(grid);
    cRender::DrawCubeColored(6.0f);
    cWidgets::Render(0);
    // Only depth is cleared, so layer 1 draws over the scene and over layer 0 whatever their
    // depths.
    cRender::Clear(false, true, cColor::LightGray, 1.0f);
    cWidgets::Render(1);
    cRender::SetDepthState(-1);
    for (int layer = 2; layer <= 4; layer++)
        cWidgets::Render(layer);
    cRender::EndFrame();
}

// ---- modal two-choice dialog

ModalDialogLayout GetModalDialogLayout(const cRect& viewport, const cVec2& pointer)
{
    const float width = viewport.MaxX - viewport.MinX;
    const float height = viewport.MaxY - viewport.MinY;
    // The margin is a third of the shorter side: an 800 x 600 viewport at the origin gives d =
    // 200, Left (200,200)-(400,400) and Right (400,200)-(600,400).
    const float d = (width < height ? width : height) / 3.0f;
    const float mid = (viewport.MinX + viewport.MaxX) / 2.0f;
    ModalDialogLayout layout;
    layout.Left = cRect(viewport.MinX + d, viewport.MinY + d, mid, viewport.MaxY - d);
    layout.Right = cRect(mid, viewport.MinY + d, viewport.MaxX - d, viewport.MaxY - d);
    layout.Result = "";
    auto inside = [&](const cRect& r)
    { return pointer.x >= r.MinX && pointer.x <= r.MaxX && pointer.y >= r.MinY && pointer.y <= r.MaxY; };
    layout.LeftAlpha = 0.2f;
    layout.RightAlpha = 0.2f;
    if (inside(layout.Left))
    {
        layout.Result = "Red";
        layout.LeftAlpha = 1.0f;
    }
    // Edges count as inside, so a pointer on the shared edge, x = 400 above, hovers both panels:
    // both alphas are 1 and the result is Green.
    if (inside(layout.Right))
    {
        layout.Result = "Green";
        layout.RightAlpha = 1.0f;
    }
    return layout;
}

bool CloseModalDialog(BaseWidget*)
{
    return !cInput::IsDown(SpaceCode);
}

void DrawModalDialog()
{
    static bool visible = false;
    static cStr* result = new cStr(); // lives to the end of the process
    if (!visible)
    {
        // visible is set before the nested frames so that their re-entries draw the panels instead
        // of opening another dialog, and it is cleared after they end.
        if (!cInput::IsDown(SpaceCode)) return;
        visible = true;
        ProcessRenderCycle(CloseModalDialog, nullptr);
        visible = false;
        // result holds the choice under the pointer in the last nested frame that drew the panels;
        // an empty choice shows no box.
        if (result->c_str()[0]) cMessageBox::Ok("Result", "%s", result->c_str());
        return;
    }

    static const int font = cRender::GetFontID("Calibri B24");
    const cViewer* viewer = cRender::GetViewer();
    if (!viewer) return;
    const ModalDialogLayout layout = GetModalDialogLayout(viewer->State.Viewport, cInput::GetMousePosition());
    *result = layout.Result;

    auto panel = [&](const cRect& r, const cColor& base, float alpha, const char* label)
    {
        const cColor color(base.r, base.g, base.b, alpha);
        cRender::FillRectangleSolid(r, color);
        if (font != -1)
            cRender::DrawString(font, label, (r.MinX + r.MaxX) / 2.0f, (r.MinY + r.MaxY) / 2.0f, 0,
                                cColor::White);
    };
    panel(layout.Left, cColor::Red, layout.LeftAlpha, "Red");
    panel(layout.Right, cColor::Green, layout.RightAlpha, "Green");
}
} // namespace quorl
