// GL back end: constant and sampler lookups by exact name, the eleven
// constant uploads, the automatic constants computed from the façade's
// matrices, the current viewer and the timer, and binding a texture to a
// sampler. Everything acts on the current shader; invalid IDs do nothing.
// While no viewer is set the constants that read it are skipped.
#include "core/cMat3.h"
#include "core/cMat4.h"
#include "core/cTimer.h"
#include "render/cRenderGL.h"
#include "render/cViewer.h"

namespace quorl
{

namespace
{
// Column by column, so that GLSL's m[c][r] is the framework's (r, c) with
// the transpose flag off.
void UploadMatrix(GLint location, const cMat4& m)
{
    // Element (r, c) lands at a[c * 4 + r]; for example row 2, column 3 goes to a[14], the start
    // of the last column GL reads.
    float a[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            a[c * 4 + r] = m.m[r][c];
    glUniformMatrix4fv(location, 1, GL_FALSE, a);
}

// Same column-major layout for 3x3: element (r, c) goes to a[c * 3 + r], so row 0, column 2 lands
// at a[6].
void UploadMatrix(GLint location, const cMat3& m)
{
    float a[9];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            a[c * 3 + r] = m.m[r][c];
    glUniformMatrix3fv(location, 1, GL_FALSE, a);
}

// The location of constant id of the current shader; false for an invalid ID.
bool ConstAt(int id, GLint* location)
{
    // Only SetShader sets s_CurShaderID to a non-negative value, and FreeShader unbinds before
    // freeing, so a non-negative current ID always names a live record.
    if (id < 0 || s_CurShaderID < 0) return false;
    const cRenderGL_SHADER& s = s_Shaders[s_CurShaderID];
    // IDs are indices into Consts as returned by GetShaderConstID, so an ID from another shader
    // can address a different uniform of the current one.
    if (id >= s.Consts.Count()) return false;
    *location = s.Consts[id].Location;
    return true;
}

// The index list must match the AutoConst cases below that dereference viewer; an index missing
// here while a viewer is absent would read through null.
bool ReadsViewer(int index)
{
    return (index >= 0 && index <= 3) || (index >= 6 && index <= 12) || index == 14;
}
} // namespace

// ---- lookups

int cRenderGL::GetShaderConstID(int shader, const char* name)
{
    // The returned ID is the position in the shader's Consts list, which ScanUniforms fills in
    // GL's active-uniform order; automatic constants and samplers are never found here.
    if (!name || !name[0] || !cRenderGL_IsValidID(s_Shaders, s_ShadersFreeID, shader)) return -1;
    const cList<cRenderGL_SHADER::Const>& consts = s_Shaders[shader].Consts;
    for (int i = 0; i < consts.Count(); i++)
        if (cStr::Compare(consts[i].Name.c_str(), name) == 0) return i;
    return -1;
}

// Sampler IDs are positions after ScanUniforms sorted by name, so they follow name order rather
// than texture-unit order.
int cRenderGL::GetSamplerID(int shader, const char* name) const
{
    if (!name || !name[0] || !cRenderGL_IsValidID(s_Shaders, s_ShadersFreeID, shader)) return -1;
    const cList<cRenderGL_SHADER::Sampler>& samplers = s_Shaders[shader].Samplers;
    for (int i = 0; i < samplers.Count(); i++)
        if (cStr::Compare(samplers[i].Name.c_str(), name) == 0) return i;
    return -1;
}

// ---- constants of the current shader

void cRenderGL::SetShaderConst(int id, int value)
{
    GLint l;
    // Each setter acts on the shader bound now, not on the one the ID was looked up in; bind with
    // SetShader first.
    if (ConstAt(id, &l)) glUniform1i(l, value);
}

void cRenderGL::SetShaderConst(int id, float value)
{
    GLint l;
    if (ConstAt(id, &l)) glUniform1f(l, value);
}

void cRenderGL::SetShaderConst(int id, const cVec2& value)
{
    GLint l;
    // The components are read as consecutive floats starting at x.
    if (ConstAt(id, &l)) glUniform2fv(l, 1, &value.x);
}

void cRenderGL::SetShaderConst(int id, const cVec3& value)
{
    GLint l;
    if (ConstAt(id, &l)) glUniform3fv(l, 1, &value.x);
}

void cRenderGL::SetShaderConst(int id, const cVec4& value)
{
    GLint l;
    if (ConstAt(id, &l)) glUniform4fv(l, 1, &value.x);
}

void cRenderGL::SetShaderConst(int id, const cMat3& value)
{
    GLint l;
    // Matrices go through UploadMatrix, so the shader sees (r, c) as m[c][r].
    if (ConstAt(id, &l)) UploadMatrix(l, value);
}

void cRenderGL::SetShaderConst(int id, const cMat4& value)
{
    GLint l;
    if (ConstAt(id, &l)) UploadMatrix(l, value);
}

void cRenderGL::SetShaderConst(int id, const float* values, int count)
{
    GLint l;
    // count goes to GL unchanged; a null array makes no call at all.
    if (ConstAt(id, &l) && values) glUniform1fv(l, count, values);
}

void cRenderGL::SetShaderConst(int id, const cVec2* values, int count)
{
    GLint l;
    if (ConstAt(id, &l) && values) glUniform2fv(l, count, &values->x);
}

void cRenderGL::SetShaderConst(int id, const cVec3* values, int count)
{
    GLint l;
    if (ConstAt(id, &l) && values) glUniform3fv(l, count, &values->x);
}

void cRenderGL::SetShaderConst(int id, const cVec4* values, int count)
{
    GLint l;
    if (ConstAt(id, &l) && values) glUniform4fv(l, count, &values->x);
}

// ---- automatic constants

void cRenderGL::SetShaderAutoConstants()
{
    // The Location of each entry was cached at link time; SetShader calls this after binding, and
    // callers must call it again after the world matrix, viewer or time change.
    if (s_CurShaderID < 0) return;
    const cList<cRenderGL_SHADER::AutoConstant>& list = s_Shaders[s_CurShaderID].AutoConsts;
    const cViewer* viewer = cRender::GetViewer();
    for (int i = 0; i < list.Count(); i++)
    {
        int index = list[i].AutoConst;
        GLint l = list[i].Location;
        // An index outside the enumeration is skipped, so the default case only ever sees the
        // texture-matrix indices.
        if (index < 0 || index >= cRender::AutoConst::Count) continue;
        if (!viewer && ReadsViewer(index)) continue;
        switch (index)
        {
        case cRender::AutoConst::ViewportWidth:
            // For a viewport from MinX 0 to MaxX 1280 this uploads 1280; the inverse case below
            // uploads 1/1280.
            glUniform1f(l, viewer->State.Viewport.MaxX - viewer->State.Viewport.MinX);
            break;
        case cRender::AutoConst::ViewportHeight:
            glUniform1f(l, viewer->State.Viewport.MaxY - viewer->State.Viewport.MinY);
            break;
        case cRender::AutoConst::ViewportInvWidth:
            glUniform1f(l, 1.0f / (viewer->State.Viewport.MaxX - viewer->State.Viewport.MinX));
            break;
        case cRender::AutoConst::ViewportInvHeight:
            glUniform1f(l, 1.0f / (viewer->State.Viewport.MaxY - viewer->State.Viewport.MinY));
            break;
        case cRender::AutoConst::WorldMatrix:
            UploadMatrix(l, cRender::GetWorldMatrix());
            break;
        case cRender::AutoConst::WorldMatrixInverse:
            UploadMatrix(l, cRender::GetWorldMatrixInverse());
            break;
        case cRender::AutoConst::ViewerPos:
        {
            // An orthographic camera sees from far behind along its axis.
            cVec3 pos = viewer->State.IsOrtho ? viewer->Forward * -100000000.0f : viewer->State.Pos;
            glUniform3fv(l, 1, &pos.x);
            break;
        }
        case cRender::AutoConst::WorldViewMatrix:
            // World first, then view, the same order used for the world-view-projection product
            // below.
            UploadMatrix(l, cRender::GetWorldMatrix() * viewer->View);
            break;
        case cRender::AutoConst::ViewProjectionMatrix:
            UploadMatrix(l, viewer->ViewProj);
            break;
        case cRender::AutoConst::WorldViewProjectionMatrix:
            UploadMatrix(l, cRender::GetWorldMatrix() * viewer->ViewProj);
            break;
        case cRender::AutoConst::ProjectionMatrix:
            UploadMatrix(l, viewer->Proj);
            break;
        case cRender::AutoConst::ScreenMatrix:
            UploadMatrix(l, viewer->Screen);
            break;
        case cRender::AutoConst::ScreenMatrixInverse:
            UploadMatrix(l, viewer->ScreenInverse);
            break;
        case cRender::AutoConst::NormalMatrix:
            UploadMatrix(l, cRender::GetNormalMatrix());
            break;
        case cRender::AutoConst::NormalViewMatrix:
            // The view matrix contributes only its 3x3 part, matching the 3x3 normal matrix.
            UploadMatrix(l, cRender::GetNormalMatrix() * viewer->View.GetMat3());
            break;
        case cRender::AutoConst::TimeSec:
            glUniform1f(l, cTimer::GetTimeSec());
            break;
        case cRender::AutoConst::FrameTimeSec:
            glUniform1f(l, cTimer::GetFrameTimeSec());
            break;
        default: // the four texture matrices
            UploadMatrix(l, cRender::GetTextureMatrix(index - cRender::AutoConst::TextureMatrix0));
            break;
        }
    }
}

// ---- texture binding

void cRenderGL::SetTexture(int sampler, int texture)
{
    // Samplers are checked against the current shader's list, so the sampler ID must come from
    // GetSamplerID on the bound shader.
    if (sampler < 0 || s_CurShaderID < 0 || sampler >= s_Shaders[s_CurShaderID].Samplers.Count()) return;
    if (!cRenderGL_IsValidID(s_Textures, s_TexturesFreeID, texture)) return;
    int state = s_Textures[texture].SamplerState;
    // A texture whose sampler state is out of range is not bound at all, leaving the unit's
    // previous texture in place.
    if (state < 0 || state >= s_SamplerStates.Count()) return;

    // The unit is activated before any reload so that the reload's own binding lands on this unit.
    glActiveTexture(GL_TEXTURE0 + s_Shaders[s_CurShaderID].Samplers[sampler].Unit);
    if (s_Textures[texture].Target == 0)
    {
        // Unloaded: reload on this unit. A failed reload waits for the next
        // explicit one instead of reading the file at every binding.
        if (s_Textures[texture].LazyReloadFailed) return;
        // LazyReloadFailed stays set until something else clears it, so every later bind of this
        // texture returns here with no GL call.
        if (!ReloadTexture(texture))
        {
            s_Textures[texture].LazyReloadFailed = true;
            return;
        }
    }
    // The reference is taken after the reload so it sees the Target and Name the reload stored.
    cRenderGL_TEXTURE& t = s_Textures[texture];
    glBindTexture(t.Target, t.Name);
    // Applied caches the last state written into this texture, so the sampler parameters are
    // rewritten only when SamplerState differs from it.
    cRenderGL_ApplySamplerState(t.Target, t.SamplerState, t.MipMapCount, &t.Applied);
}

} // namespace quorl
