// GL state objects: de-duplicated depth, blend and sampler state tables (an
// equal request answers the same ID; nothing frees one entry), their GL
// translation tables, applying depth and blend states, writing a sampler
// state into a bound texture, face culling and wireframe. IDs below -1 or past
// the table make no GL call; enumerators outside their range are refused.
#include "render/cRenderGL.h"

namespace quorl
{

// IDs handed out by the Get functions are indices into these lists; entries are never removed, so
// an ID stays valid for the table's lifetime.
cList<cRenderGL_DEPTH_STATE> s_DepthStates;
cList<cRenderGL_BLEND_STATE> s_BlendStates;
cList<cRenderGL_SAMPLER_STATE> s_SamplerStates;

// ---- translation tables, indexed by enumerator

static const GLenum cRenderGL_DEPTH_FUNC[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                              GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Indexed by cBlendFactor value; the order must match that enumeration.
static const GLenum cRenderGL_BLEND_FACTOR[] = {GL_ZERO,
                                                GL_ONE,
                                                GL_SRC_COLOR,
                                                GL_ONE_MINUS_SRC_COLOR,
                                                GL_SRC_ALPHA,
                                                GL_ONE_MINUS_SRC_ALPHA,
                                                GL_DST_ALPHA,
                                                GL_ONE_MINUS_DST_ALPHA,
                                                GL_DST_COLOR,
                                                GL_ONE_MINUS_DST_COLOR,
                                                GL_SRC_ALPHA_SATURATE};
// Indexed by cBlendMode value, in enumerator order.
static const GLenum cRenderGL_BLEND_MODE[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                              GL_MAX};
// Indexed by cFilter value; entries that share a GL filter are told apart only by the Anisotropic
// flag set in GetSamplerStateID.
static const GLenum cRenderGL_MIN_FILTER[] = {GL_NEAREST,
                                              GL_LINEAR,
                                              GL_LINEAR_MIPMAP_NEAREST,
                                              GL_LINEAR_MIPMAP_LINEAR,
                                              GL_LINEAR_MIPMAP_NEAREST,
                                              GL_LINEAR_MIPMAP_LINEAR};
// Clip has no exact GL mode; the transparent black border comes closest.
static const GLenum cRenderGL_ADDRESS_MODE[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT,
                                                GL_CLAMP_TO_BORDER};

// N comes from the table's size, so a new enumerator is refused until its table gains an entry.
template <class T, int N> static bool InTable(const T (&)[N], int value)
{
    return value >= 0 && value < N;
}

// ---- depth states

int cRenderGL::GetDepthStateID(bool test, bool write, cDepthFunc::Enum func)
{
    // An out-of-range func is refused before it could index cRenderGL_DEPTH_FUNC in SetDepthState.
    if (!InTable(cRenderGL_DEPTH_FUNC, func)) return -1;
    for (int i = 0; i < s_DepthStates.Count(); i++)
    {
        const cRenderGL_DEPTH_STATE& s = s_DepthStates[i];
        if (s.Test == test && s.Write == write && s.Func == func) return i;
    }
    int before = s_DepthStates.Count();
    int id = s_DepthStates.Add(cRenderGL_DEPTH_STATE{test, write, func});
    // The new entry's ID must be the old count; any other answer from Add is reported as -1.
    return id == before ? id : -1;
}

void cRenderGL::SetDepthState(int state)
{
    if (state < -1 || state >= s_DepthStates.Count()) return;
    // -1 turns depth testing and depth writes off.
    if (state == -1)
    {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_NEVER);
        return;
    }
    const cRenderGL_DEPTH_STATE& s = s_DepthStates[state];
    if (s.Test)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(s.Write ? GL_TRUE : GL_FALSE);
    glDepthFunc(cRenderGL_DEPTH_FUNC[s.Func]);
}

// ---- blend states

int cRenderGL::GetBlendStateID(cBlendFactor::Enum src, cBlendFactor::Enum dst, cBlendMode::Enum mode,
                               unsigned mask)
{
    if (!InTable(cRenderGL_BLEND_FACTOR, src) || !InTable(cRenderGL_BLEND_FACTOR, dst) ||
        !InTable(cRenderGL_BLEND_MODE, mode))
        return -1;
    for (int i = 0; i < s_BlendStates.Count(); i++)
    {
        const cRenderGL_BLEND_STATE& s = s_BlendStates[i];
        if (s.Src == src && s.Dst == dst && s.Mode == mode && s.Mask == mask) return i;
    }
    // One times source plus zero times destination writes the source unchanged, so that state
    // keeps GL blending off; its mask still applies.
    bool enabled = !(src == cBlendFactor::One && dst == cBlendFactor::Zero);
    int before = s_BlendStates.Count();
    int id = s_BlendStates.Add(cRenderGL_BLEND_STATE{src, dst, mode, mask, enabled});
    return id == before ? id : -1;
}

void cRenderGL::SetBlendState(int state)
{
    if (state < -1 || state >= s_BlendStates.Count()) return;
    if (state == -1)
    {
        glDisable(GL_BLEND);
        // -1 also restores writes to all four channels.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        return;
    }
    const cRenderGL_BLEND_STATE& s = s_BlendStates[state];
    if (s.Enabled)
    {
        glEnable(GL_BLEND);
        glBlendFunc(cRenderGL_BLEND_FACTOR[s.Src], cRenderGL_BLEND_FACTOR[s.Dst]);
        glBlendEquation(cRenderGL_BLEND_MODE[s.Mode]);
    }
    else
        glDisable(GL_BLEND);
    // Bits 1, 2, 4 and 8 enable red, green, blue and alpha; for example mask 7 writes colour but
    // not alpha, and higher bits are ignored.
    glColorMask((s.Mask & 1) ? GL_TRUE : GL_FALSE, (s.Mask & 2) ? GL_TRUE : GL_FALSE,
                (s.Mask & 4) ? GL_TRUE : GL_FALSE, (s.Mask & 8) ? GL_TRUE : GL_FALSE);
}

// ---- sampler states

int cRenderGL::GetSamplerStateID(cFilter::Enum filter, cAddressMode::Enum u, cAddressMode::Enum v,
                                 cAddressMode::Enum w)
{
    if (!InTable(cRenderGL_MIN_FILTER, filter) || !InTable(cRenderGL_ADDRESS_MODE, u) ||
        !InTable(cRenderGL_ADDRESS_MODE, v) || !InTable(cRenderGL_ADDRESS_MODE, w))
        return -1;
    cRenderGL_SAMPLER_STATE r;
    r.MinFilter = cRenderGL_MIN_FILTER[filter];
    // Only Nearest magnifies with GL_NEAREST; every other filter magnifies linearly.
    r.MagFilter = filter == cFilter::Nearest ? GL_NEAREST : GL_LINEAR;
    r.WrapS = cRenderGL_ADDRESS_MODE[u];
    r.WrapT = cRenderGL_ADDRESS_MODE[v];
    r.WrapR = cRenderGL_ADDRESS_MODE[w];
    r.Anisotropic = filter > cFilter::Trilinear;
    // MipMapped tells ApplySamplerState when a texture without mip levels needs its filter
    // replaced.
    r.MipMapped = filter > cFilter::Linear;
    // MipMapped follows from MinFilter, so equality leaves it out.
    for (int i = 0; i < s_SamplerStates.Count(); i++)
    {
        const cRenderGL_SAMPLER_STATE& s = s_SamplerStates[i];
        // Two requests that differ only in enumerators mapping to the same GL values share one ID.
        if (s.MinFilter == r.MinFilter && s.MagFilter == r.MagFilter && s.WrapS == r.WrapS &&
            s.WrapT == r.WrapT && s.WrapR == r.WrapR && s.Anisotropic == r.Anisotropic)
            return i;
    }
    int before = s_SamplerStates.Count();
    int id = s_SamplerStates.Add(r);
    return id == before ? id : -1;
}

void cRenderGL_SetupSampler(GLenum target, const cRenderGL_SAMPLER_STATE& state)
{
    glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(state.WrapS));
    // WRAP_T is skipped for 1D targets and WRAP_R is written only for 3D targets.
    if (target != GL_TEXTURE_1D)
    {
        glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(state.WrapT));
        if (target == GL_TEXTURE_3D)
            glTexParameteri(target, GL_TEXTURE_WRAP_R, static_cast<GLint>(state.WrapR));
    }
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(state.MagFilter));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(state.MinFilter));
    // Anisotropy is written only for 2D textures and only when the reported maximum is positive.
    if (target == GL_TEXTURE_2D && state.Anisotropic && glExt_Supported::MaxAnisotropy > 0)
        glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, glExt_Supported::MaxAnisotropy);
}

void cRenderGL_ApplySamplerState(GLenum target, int samplerState, int mipMapCount, int* applied)
{
    if (samplerState < 0 || samplerState >= s_SamplerStates.Count()) return;
    // applied is per texture, so a texture whose parameters already match this state gets no GL
    // call.
    if (samplerState == *applied) return;
    *applied = samplerState;
    // A copy, so the per-texture downgrade below never alters the shared table entry.
    cRenderGL_SAMPLER_STATE copy = s_SamplerStates[samplerState];
    // Under GL rules a mipmapped minifying filter on a texture with only one level leaves it
    // incomplete, and it would not sample.
    if (copy.MipMapped && mipMapCount <= 1)
    {
        // A texture without levels is filtered linearly.
        copy.MinFilter = GL_LINEAR;
        copy.MagFilter = GL_LINEAR;
        copy.Anisotropic = false;
    }
    cRenderGL_SetupSampler(target, copy);
}

// ---- cull mode and wireframe

void cRenderGL::SetCullMode(cCullMode::Enum mode)
{
    // A value outside the three modes leaves culling unchanged.
    switch (mode)
    {
    case cCullMode::None:
        glDisable(GL_CULL_FACE);
        break;
    case cCullMode::Back:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    case cCullMode::Front:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    default:
        break;
    }
}

void cRenderGL::SetWireframe(bool on)
{
    // Applies to front and back faces alike; the mode stays until the next call.
    glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
}

} // namespace quorl
