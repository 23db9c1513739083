// Façade render states: the enumeration texts, the cache of the states last
// handed to the back end (only real changes reach it), the push/pop stacks
// (a pop on an empty stack does nothing), the world matrix with its lazy
// inverse and normal matrix, four texture matrices, the current camera and
// the render-target stack that fits the camera to the bound targets.
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cMath.h"
#include "core/cRect.h"
#include "render/cRender.h"
#include "render/cViewer.h"

#include <cassert>
#include <cmath>

namespace quorl
{

// ---- enumeration texts

const char* cFilter::ToString(Enum filter)
{
    static const char* const names[] = {"Nearest",   "Linear",         "Bilinear",
                                        "Trilinear", "Bilinear Aniso", "Trilinear Aniso"};
    // Position i names filter value i. Out-of-range values give an empty string, unlike
    // AutoConst::ToString, which gives null.
    return filter >= 0 && filter < 6 ? names[filter] : "";
}

const char* cAddressMode::ToString(Enum mode)
{
    static const char* const names[] = {"Wrap", "Clamp", "Mirror", "Clip"};
    return mode >= 0 && mode < 4 ? names[mode] : "";
}

// ---- façade state

int cRender::PixelsPerPoint = 1;
bool cRender::_NeedUpdate = false;

// One entry of the render-target stack; copies are deep.
struct cRender_RenderTarget
{
    // Targets[0] sets the viewport size when the entry is pushed.
    cList<int> Targets;
    int Depth = -1;
    cList<int> Faces; // empty when the caller passed none
};

// The values last sent to the back end. The Set functions compare against these, not against the
// back end, so ResetStates is what brings the two back into agreement.
static int s_DepthState = -1;
static int s_BlendState = -1;
static cCullMode::Enum s_CullMode = cCullMode::None;
static bool s_Wireframe = false;
static cRect s_ClipRect = cRect::Empty;
static cMat4 s_WorldMatrix = cMat4::Identity;
static cMat4 s_WorldMatrixInverse = cMat4::Identity;
// Starts valid because the inverse of the identity world matrix is the identity.
static bool s_WorldMatrixInverseValid = true;
static cMat3 s_NormalMatrix = cMat3::Identity;
static bool s_NormalMatrixValid = true;
static cMat4 s_TextureMatrices[4] = {cMat4::Identity, cMat4::Identity, cMat4::Identity, cMat4::Identity};
static cViewer* s_Viewer = nullptr;
static bool s_ExpandTexturesToPowerOfTwo = true;

// Pushes store the cached current value. Pops restore it through the Set functions, so the cache
// stays in step.
static cList<int> s_DepthStack;
static cList<int> s_BlendStack;
static cList<cCullMode::Enum> s_CullStack;
static cList<cRect> s_ClipStack;
static cList<cMat4> s_WorldStack;
static cList<cRender_RenderTarget> s_RenderTargetStack;

// Called by cRender::Free: counts to 0, storage kept.
void cRender_ClearStacks()
{
    // Only the stacks are emptied. The current cached states, the matrices and the viewer are left
    // as they are.
    s_DepthStack.Clear();
    s_BlendStack.Clear();
    s_CullStack.Clear();
    s_RenderTargetStack.Clear();
    s_ClipStack.Clear();
    s_WorldStack.Clear();
}

// Takes the last entry off a non-empty stack.
template <class T> static bool PopEntry(cList<T>& stack, T* value)
{
    // On an empty stack, value is left unwritten and false is returned. Every caller uses the
    // value only on true.
    int n = stack.Count();
    if (n == 0) return false;
    *value = stack[n - 1];
    stack.Remove(n - 1);
    return true;
}

// ---- cached states

void cRender::SetDepthState(int state)
{
    if (state == s_DepthState) return;
    // GetInstance must return a back end here. Setting -1 while the cache already holds -1 is
    // skipped, so -1 otherwise reaches the back end only through ResetStates.
    GetInstance()->SetDepthState(state);
    s_DepthState = state;
}

void cRender::SetBlendState(int state)
{
    if (state == s_BlendState) return;
    GetInstance()->SetBlendState(state);
    s_BlendState = state;
}

void cRender::SetCullMode(cCullMode::Enum mode)
{
    if (mode == s_CullMode) return;
    GetInstance()->SetCullMode(mode);
    s_CullMode = mode;
}

void cRender::SetWireframe(bool on)
{
    if (on == s_Wireframe) return;
    GetInstance()->SetWireframe(on);
    s_Wireframe = on;
}

bool cRender::GetWireframe()
{
    return s_Wireframe;
}

int cRender::GetDepthStateID(bool test, bool write, cDepthFunc::Enum func)
{
    // This call is passed straight through, with no caching.
    return GetInstance()->GetDepthStateID(test, write, func);
}

int cRender::GetBlendStateID(cBlendFactor::Enum src, cBlendFactor::Enum dst, cBlendMode::Enum mode,
                             unsigned mask)
{
    return GetInstance()->GetBlendStateID(src, dst, mode, mask);
}

// ---- state stacks

void cRender::PushDepthState()
{
    // If no state was ever set, this pushes -1, and the matching pop then sends -1 to the back
    // end.
    s_DepthStack.Add(s_DepthState);
}

void cRender::PopDepthState()
{
    int state;
    if (PopEntry(s_DepthStack, &state)) SetDepthState(state);
}

void cRender::PushBlendState()
{
    s_BlendStack.Add(s_BlendState);
}

void cRender::PopBlendState()
{
    int state;
    if (PopEntry(s_BlendStack, &state)) SetBlendState(state);
}

void cRender::PushCullMode()
{
    s_CullStack.Add(s_CullMode);
}

void cRender::PopCullMode()
{
    cCullMode::Enum mode;
    if (PopEntry(s_CullStack, &mode)) SetCullMode(mode);
}

// ---- clip rectangle

static bool IsEmpty(const cRect& r)
{
    // A rectangle with min equal to max is not empty; only inverted sides count.
    return r.MinX > r.MaxX || r.MinY > r.MaxY;
}

static bool Near(float a, float b)
{
    return std::fabs(a - b) <= cMath::Epsilon;
}

void cRender::SetClipRect(const cRect& rect)
{
    // All empty rectangles count as equal, whatever their coordinates.
    if (IsEmpty(s_ClipRect) && IsEmpty(rect)) return;
    // When every side moves by at most cMath::Epsilon, the change is dropped and the old rectangle
    // stays cached.
    if (Near(rect.MinX, s_ClipRect.MinX) && Near(rect.MinY, s_ClipRect.MinY) &&
        Near(rect.MaxX, s_ClipRect.MaxX) && Near(rect.MaxY, s_ClipRect.MaxY))
        return;
    s_ClipRect = rect;
    GetInstance()->SetClipRect(rect);
}

void cRender::PushClipRect()
{
    s_ClipStack.Add(s_ClipRect);
}

void cRender::PopClipRect()
{
    cRect rect;
    if (PopEntry(s_ClipStack, &rect)) SetClipRect(rect);
}

const cRect& cRender::GetClipRect()
{
    return s_ClipRect;
}

// ---- world and texture matrices

static void StoreWorldMatrix(const cMat4& m)
{
    // Both derived matrices are marked stale and rebuilt on the next Get. The automatic constants
    // are sent on every call, with no equality check.
    s_WorldMatrix = m;
    s_WorldMatrixInverseValid = false;
    s_NormalMatrixValid = false;
    cRender::GetInstance()->SetShaderAutoConstants();
}

void cRender::SetWorldMatrix(const cMat4& m)
{
    StoreWorldMatrix(m);
}

void cRender::PushWorldMatrix()
{
    s_WorldStack.Add(s_WorldMatrix);
}

void cRender::PopWorldMatrix()
{
    cMat4 m;
    if (PopEntry(s_WorldStack, &m)) StoreWorldMatrix(m);
}

const cMat4& cRender::GetWorldMatrix()
{
    return s_WorldMatrix;
}

const cMat4& cRender::GetWorldMatrixInverse()
{
    if (!s_WorldMatrixInverseValid)
    {
        // A matrix that cannot be inverted yields the identity. It is still marked valid, so no
        // retry happens until the world matrix changes.
        if (!cMat4::Invert(s_WorldMatrix, &s_WorldMatrixInverse)) s_WorldMatrixInverse = cMat4::Identity;
        s_WorldMatrixInverseValid = true;
    }
    return s_WorldMatrixInverse;
}

const cMat3& cRender::GetNormalMatrix()
{
    if (!s_NormalMatrixValid)
    {
        s_NormalMatrix = s_WorldMatrix.ToNormalMatrix();
        s_NormalMatrixValid = true;
    }
    return s_NormalMatrix;
}

void cRender::SetTextureMatrix(const cMat4& m, int index)
{
    // An index outside 0..3 is ignored, and no automatic constants are sent.
    if (index < 0 || index > 3) return;
    s_TextureMatrices[index] = m;
    GetInstance()->SetShaderAutoConstants();
}

const cMat4& cRender::GetTextureMatrix(int index)
{
    // An index outside 0..3 reads matrix 0.
    if (index < 0 || index > 3) return s_TextureMatrices[0];
    return s_TextureMatrices[index];
}

// ---- viewer and render targets

void cRender::SetViewer(cViewer* viewer)
{
    // Only the pointer is kept, so the viewer must outlive its use here and in the render-target
    // functions.
    assert(viewer);
    s_Viewer = viewer;
    GetInstance()->SetViewport(viewer->State.Viewport);
    GetInstance()->SetShaderAutoConstants();
}

cViewer* cRender::GetViewer()
{
    return s_Viewer;
}

void cRender::PushRenderTarget(const int* targets, int count, int depth, const int* faces, bool keepAspect)
{
    // When faces is given, it must hold count entries, one per target.
    assert(targets && count >= 1 && s_Viewer);
    Stub* backEnd = GetInstance();
    cRender_RenderTarget entry;
    entry.Targets.InsertRange(0, targets, count);
    entry.Depth = depth;
    if (faces) entry.Faces.InsertRange(0, faces, count);
    s_RenderTargetStack.Add(entry);

    backEnd->SetRenderTargets(targets, count, depth, faces);
    // The viewer's state is pushed after the targets are bound. PopRenderTarget pops it, so every
    // push needs exactly one pop on the same viewer.
    s_Viewer->PushState();
    if (keepAspect)
    {
        // Keep the window's proportions instead of the target's.
        s_Viewer->State.Aspect = s_Viewer->CurAspect;
        s_Viewer->Update();
    }
    float width = static_cast<float>(backEnd->GetTextureWidth(targets[0]));
    float height = static_cast<float>(backEnd->GetTextureHeight(targets[0]));
    // The viewport always covers the whole first target. A 512×256 target gives (0, 0, 512, 256).
    s_Viewer->State.Viewport = cRect(0.0f, 0.0f, width, height);
    s_Viewer->Update();
    backEnd->SetViewport(s_Viewer->State.Viewport);
    backEnd->SetShaderAutoConstants();
    // The caller's clip rectangle is saved, and clipping is cleared for the target.
    // PopRenderTarget restores it.
    PushClipRect();
    SetClipRect(cRect::Empty);
}

void cRender::PopRenderTarget()
{
    int n = s_RenderTargetStack.Count();
    // With nothing pushed, the pop returns early: the viewer, viewport and clip stay untouched.
    if (n == 0) return;
    s_RenderTargetStack.Remove(n - 1);
    Stub* backEnd = GetInstance();
    if (n > 1)
    {
        // n was counted before the removal, so n - 2 is the new top. With two entries, index 1 is
        // removed and index 0 is rebound.
        const cRender_RenderTarget& top = s_RenderTargetStack[n - 2];
        backEnd->SetRenderTargets(top.Targets.Data(), top.Targets.Count(), top.Depth,
                                  top.Faces.Count() > 0 ? top.Faces.Data() : nullptr);
    }
    else
        backEnd->SetRenderTargets(nullptr, 0, -1, nullptr);
    // s_Viewer must still be the viewer whose state the matching push saved.
    s_Viewer->PopState();
    backEnd->SetViewport(s_Viewer->State.Viewport);
    backEnd->SetShaderAutoConstants();
    PopClipRect();
}

// ---- reset and switches

void cRender::ResetStates()
{
    Stub* backEnd = GetInstance();
    // Each cache field and the back end are written directly, bypassing the equality checks, so
    // they agree afterwards even if they had drifted apart.
    s_DepthState = -1;
    backEnd->SetDepthState(-1);
    s_BlendState = -1;
    backEnd->SetBlendState(-1);
    s_CullMode = cCullMode::None;
    backEnd->SetCullMode(cCullMode::None);
    // The matrices are reset without SetShaderAutoConstants. They reach the shaders with the next
    // call that sends automatic constants. The stacks, viewer and targets are left unchanged.
    s_WorldMatrix = cMat4::Identity;
    s_WorldMatrixInverse = cMat4::Identity;
    s_WorldMatrixInverseValid = true;
    s_NormalMatrix = cMat3::Identity;
    s_NormalMatrixValid = true;
    for (cMat4& m : s_TextureMatrices)
        m = cMat4::Identity;
    s_Wireframe = false;
    backEnd->SetWireframe(false);
    s_ClipRect = cRect::Empty;
    backEnd->SetClipRect(cRect::Empty);
}

bool cRender::GetExpandTexturesToPowerOfTwo()
{
    return s_ExpandTexturesToPowerOfTwo;
}

void cRender::SetExpandTexturesToPowerOfTwo(bool expand)
{
    // The flag is only stored here; nothing in this file reads it.
    s_ExpandTexturesToPowerOfTwo = expand;
}

} // namespace quorl
