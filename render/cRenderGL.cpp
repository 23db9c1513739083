// The GL device: the back-end factory, the capability probe with its log
// report at Init, the release order of Free, viewport, scissor, clear and the
// frame (sRGB switch, swap of the shell's drawable, glFinish). A context that
// lacks a required feature fails Init after logging the whole report as an
// error. GL errors are not queried: a failed query leaves 0.
#include "render/cRenderGL.h"

#include "core/cColor.h"
#include "core/cLog.h"
#include "core/cRect.h"
#include "platform/cLinuxMain.h"
#include "platform/cSettings.h"

#include <GL/glx.h>

#include <climits>
#include <cmath>

namespace quorl
{

// ---- file-scope state

namespace glExt_Supported
{
int MaxTexUnits = 0;
int MaxAnisotropy = 0;
bool TextureCompressionDXT1 = false;
bool TextureCompressionDXT3 = false;
bool TextureCompressionDXT5 = false;
bool TextureCompressionPVR = false;
cStr Vendor;
cStr Renderer;
cStr Version;
int FrameBufferMaxSize = 0;
// One entry per colour attachment available for multiple render targets. Init fills entry i with
// GL_COLOR_ATTACHMENT0 + i, and its count is what GetMRTCount reports.
cList<unsigned> DrawBuffers;
// Deleted and reset to 0 by Free; 0 means no framebuffer object is held.
unsigned FBO = 0;
bool BindlessTexture = false;
bool TessellationShader = false;
bool Include = false;
} // namespace glExt_Supported

// Filled with extension names on the first glExt_IsSupported call. If the context reports none,
// the list stays empty and every later query asks GL again.
cList<cStr> glExt_List;
// When set, ToPixelBox takes rectangle values as pixels instead of scaling them by PixelsPerPoint.
bool cRenderGL_DrawingIntoFrameBuffer = false;

// The framebuffer sRGB setting last applied.
static bool s_GammaCorrection = false;

cRender::Stub* cRender_CreateGL()
{
    return new cRenderGL();
}

bool glExt_IsSupported(const char* name)
{
    if (glExt_List.Count() == 0)
    {
        GLint n = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &n);
        for (GLint i = 0; i < n; i++)
        {
            const GLubyte* text = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
            // A null name is stored as an empty string, keeping one list entry per extension
            // index.
            glExt_List.Add(cStr(text ? reinterpret_cast<const char*>(text) : ""));
        }
    }
    for (int i = 0; i < glExt_List.Count(); i++)
        if (cStr::Compare(glExt_List[i].c_str(), name) == 0) return true;
    return false;
}

// ---- capability probe

namespace
{
// Feature lines of the report, each kind in probe order.
struct Report
{
    cList<cStr> Supported;
    cList<cStr> Unsupported;

    // Only lines in Unsupported make Init fail. Optional features are added only when present, so
    // they never land there.
    void Add(bool present, const cStr& line) { (present ? Supported : Unsupported).Add(line); }
};

cStr GetGLString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return cStr(text ? reinterpret_cast<const char*>(text) : "");
}

cStr BuildReport(const Report& report)
{
    // The report is a rule, then version, vendor and renderer, then the two feature sections (each
    // headed only when not empty), all extension names on one line, and a closing rule.
    const char* prefix = " OpenGL | ";
    cStr rule;
    rule.Append('-', 60);
    cStr text;
    auto line = [&](const cStr& body, bool withPrefix)
    {
        if (withPrefix) text.Append(prefix);
        text.Append(body);
        text.Append(cStr::EndLn);
    };
    line(rule, false);
    auto labelled = [&](const char* label, const cStr& value)
    {
        cStr body(label);
        body.Append(value);
        line(body, true);
    };
    labelled("Version: ", glExt_Supported::Version);
    labelled("Vendor: ", glExt_Supported::Vendor);
    labelled("Renderer: ", glExt_Supported::Renderer);
    if (report.Supported.Count() > 0)
    {
        line("Supported features:", true);
        for (int i = 0; i < report.Supported.Count(); i++)
            line(report.Supported[i], true);
    }
    if (report.Unsupported.Count() > 0)
    {
        line("Unsupported features:", true);
        for (int i = 0; i < report.Unsupported.Count(); i++)
            line(report.Unsupported[i], true);
    }
    // Reads glExt_List as the probes filled it, so the report must be built after Init's queries.
    cStr extensions = cStr::Format("Extensions (%d) :", glExt_List.Count());
    for (int i = 0; i < glExt_List.Count(); i++)
    {
        extensions.Append(' ');
        extensions.Append(glExt_List[i]);
    }
    line(extensions, true);
    line(rule, false);
    return text;
}

// Every name of the list is reported; stops at the first missing one.
bool AllSupported(const char* names)
{
    cList<cStr> list;
    // Names may be separated by spaces, commas, semicolons or tabs.
    cStr::Split(names, &list, " ,;\t");
    for (int i = 0; i < list.Count(); i++)
        if (!glExt_IsSupported(list[i].c_str())) return false;
    return true;
}
} // namespace

cRenderGL::~cRenderGL() {}

int cRenderGL::GetType()
{
    return 1;
}

bool cRenderGL::Init(int)
{
    using namespace glExt_Supported;
    Report report;

    MaxTexUnits = 0;
    // The fragment shader unit count stands for multitexture: two or more units, or the extension,
    // counts as support.
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &MaxTexUnits);
    if (MaxTexUnits >= 2 || glExt_IsSupported("GL_ARB_multitexture"))
        report.Add(true, cStr::Format("Multitexture (fragment shader units: %d)", MaxTexUnits));
    else
        report.Add(false, "Multitexture");

    // Stays 0 when the extension is missing, and then the report gets no line for it.
    MaxAnisotropy = 0;
    if (glExt_IsSupported("GL_EXT_texture_filter_anisotropic"))
    {
        glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &MaxAnisotropy);
        report.Add(true, cStr::Format("Anisotropic filtering (level: %d)", MaxAnisotropy));
    }

    GLint formatCount = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &formatCount);
    TextureCompressionDXT1 = TextureCompressionDXT3 = TextureCompressionDXT5 = false;
    if (formatCount > 0)
    {
        cList<GLint> formats;
        // The format list is read only when its buffer reached the reported size; otherwise all
        // three DXT flags stay false.
        formats.SetCount(formatCount);
        if (formats.Count() == formatCount)
        {
            glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.Data());
            for (int i = 0; i < formatCount; i++)
            {
                if (formats[i] == GL_COMPRESSED_RGB_S3TC_DXT1_EXT) TextureCompressionDXT1 = true;
                if (formats[i] == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) TextureCompressionDXT3 = true;
                if (formats[i] == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) TextureCompressionDXT5 = true;
            }
        }
    }
    TextureCompressionPVR = glExt_IsSupported("GL_IMG_texture_compression_pvrtc");
    cStr compression("Texture Compression: ");
    compression.Append(TextureCompressionDXT1 ? "DXT1" : "-");
    compression.Append(TextureCompressionDXT3 ? "/DXT3" : "/-");
    compression.Append(TextureCompressionDXT5 ? "/DXT5" : "/-");
    compression.Append(TextureCompressionPVR ? "/PVR" : "/-");
    // The compression line always goes under supported, with "-" for each missing format, so it
    // never fails Init.
    report.Add(true, compression);

    report.Add(glExt_IsSupported("GL_ARB_vertex_array_object"), "Vertex Array Object");
    report.Add(glExt_IsSupported("GL_ARB_vertex_buffer_object"), "Vertex Buffer Object");

    GLint attribs = 0, uniformComponents = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &uniformComponents);
    // Four components make one uniform vector; for example, 1024 components report 256 vectors.
    int uniformVectors = uniformComponents / 4;
    if (glExt_IsSupported("GL_ARB_vertex_program") || (attribs > 0 && uniformVectors > 0))
    {
        report.Add(true, cStr::Format("Vertex Attributes (count: %d)", attribs));
        report.Add(true, cStr::Format("Vertex Uniform Vectors (count: %d)", uniformVectors));
    }
    else
        report.Add(false, "Vertex Attributes");

    report.Add(AllSupported("GL_ARB_shader_objects, GL_ARB_vertex_shader, GL_ARB_fragment_shader"),
               "OpenGL Shading Language");

    // Read before BuildReport, which prints them.
    Vendor = GetGLString(GL_VENDOR);
    Renderer = GetGLString(GL_RENDERER);
    Version = GetGLString(GL_VERSION);

    Include = glExt_IsSupported("GL_ARB_shading_language_include");
    if (Include) report.Add(true, "#include");

    FrameBufferMaxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &FrameBufferMaxSize);
    if (FrameBufferMaxSize > 0 || glExt_IsSupported("GL_EXT_framebuffer_object"))
        report.Add(true, cStr::Format("Frame Buffer Object (max size: %d X %d)", FrameBufferMaxSize,
                                      FrameBufferMaxSize));
    else
        report.Add(false, "Frame Buffer Object");

    // One draw buffer by default. The list takes the reported target count only with two or more
    // targets, or with the extension.
    DrawBuffers.SetCount(1);
    GLint targets = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &targets);
    if (targets >= 2 || glExt_IsSupported("GL_ARB_draw_buffers"))
    {
        DrawBuffers.SetCount(targets);
        report.Add(true, cStr::Format("MRT (targets: %d)", targets));
    }

    BindlessTexture = glExt_IsSupported("GL_ARB_bindless_texture");
    TessellationShader = glExt_IsSupported("GL_ARB_tessellation_shader");
    if (TessellationShader) report.Add(true, "Tessellation shader");

    // Driver texts are outside text: never a format.
    cStr text = BuildReport(report);
    // Any unsupported line fails Init: the whole report is logged as an error and Free runs before
    // returning false.
    if (report.Unsupported.Count() > 0)
    {
        cLog::Error("%s", text.c_str());
        Free();
        return false;
    }
    cLog::Message("%s", text.c_str());

    // Pixel rows are read and written tightly packed, without padding to 4-byte boundaries.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < DrawBuffers.Count(); i++)
        DrawBuffers[i] = GL_COLOR_ATTACHMENT0 + static_cast<unsigned>(i);
    // The vertex array and templates are created only after the probe has passed.
    cRenderGL_CreateVertexArray();
    cRenderGL_LoadTemplates();
    return true;
}

void cRenderGL::Free()
{
    cRenderGL_FreeBuffers();
    cRenderGL_FreeShaders();
    s_DepthStates.Clear();
    s_BlendStates.Clear();
    s_SamplerStates.Clear();
    cRenderGL_FreeTextures();
    // Zeroing the name after deletion keeps a second Free from deleting it again.
    if (glExt_Supported::FBO != 0)
    {
        glDeleteFramebuffers(1, &glExt_Supported::FBO);
        glExt_Supported::FBO = 0;
    }
    glExt_Supported::Vendor.Clear();
    glExt_Supported::Version.Clear();
    glExt_Supported::Renderer.Clear();
    glExt_Supported::MaxAnisotropy = 0;
    // Cleared, so GetMRTCount reports 0 until the next Init.
    glExt_Supported::DrawBuffers.Clear();
}

// ---- device queries

const cStr& cRenderGL::GetVendor() const
{
    return glExt_Supported::Vendor;
}

const cStr& cRenderGL::GetVersion() const
{
    return glExt_Supported::Version;
}

const cStr& cRenderGL::GetRenderer() const
{
    return glExt_Supported::Renderer;
}

int cRenderGL::GetMRTCount()
{
    return glExt_Supported::DrawBuffers.Count();
}

bool cRenderGL::SupportsNonPowerOfTwo()
{
    return true;
}

bool cRenderGL::GetDeviceRecentReset()
{
    return false;
}

bool cRenderGL::IsSupported_BindlessTexture()
{
    return glExt_Supported::BindlessTexture;
}

// ---- viewport, clip rectangle and clear

namespace
{
// GL refuses a box past the int range (a plain cast of a huge float or a NaN
// gives INT_MIN), and the old box would stay in force. Edges are held to
// +-2^30, far past any window, so a huge rectangle still covers it all.
const double EdgeLimit = 1073741824.0;

float ClampEdge(float v)
{
    const float limit = static_cast<float>(EdgeLimit);
    // A NaN passes through unchanged here; ToPixelBox has already returned before any NaN edge
    // reaches it.
    return v < -limit ? -limit : (v > limit ? limit : v);
}

double Clamp(double v, double low, double high)
{
    return v < low ? low : (v > high ? high : v);
}

// Pixel box of a rectangle: position and size truncated toward zero, scaled
// to device pixels only when drawing to the window. A NaN edge gives an empty
// box, and so does an inverted one (GL refuses a negative size).
void ToPixelBox(const cRect& r, GLint box[4])
{
    const float edges[4] = {r.MinX, r.MinY, r.MaxX, r.MaxY};
    for (int i = 0; i < 4; i++)
        box[i] = 0;
    for (float e : edges)
        if (std::isnan(e)) return;
    double scale = cRenderGL_DrawingIntoFrameBuffer ? 1.0 : cRender::PixelsPerPoint;
    for (int axis = 0; axis < 2; axis++)
    {
        float low = ClampEdge(edges[axis]), high = ClampEdge(edges[axis + 2]);
        // The size is the float difference, except past the limit, where the
        // float would lose the far edge's own part (2^30 + 20 is 2^30).
        bool clamped = low != edges[axis] || high != edges[axis + 2];
        // Subtracting in double keeps a clamped size exact: edges at -2^30 and 2^30 give 2^31.
        double size = clamped ? static_cast<double>(high) - low : high - low;
        // For example, MinX 10.7 and MaxX 50.2 drawn to the window at PixelsPerPoint 2 give start
        // trunc(10.7) * 2 = 20 and width trunc(39.5) * 2 = 78.
        double start = std::trunc(low) * scale;
        double end = start + std::trunc(size) * scale;
        start = Clamp(start, -EdgeLimit, EdgeLimit);
        end = Clamp(end, -EdgeLimit, EdgeLimit);
        box[axis] = static_cast<GLint>(start);
        // An inverted pair gives a negative width, clamped to 0. The upper clamp turns a width of
        // 2^31, which no GLint can hold, into INT_MAX.
        box[axis + 2] = static_cast<GLint>(Clamp(end - start, 0.0, INT_MAX));
    }
}
} // namespace

void cRenderGL::SetViewport(const cRect& rect)
{
    GLint box[4];
    ToPixelBox(rect, box);
    glViewport(box[0], box[1], box[2], box[3]);
}

void cRenderGL::SetClipRect(const cRect& rect)
{
    // An inverted rectangle turns clipping off entirely rather than clipping everything. A NaN
    // edge fails both tests, so the scissor is enabled with an empty box and nothing is drawn.
    if (rect.MinX > rect.MaxX || rect.MinY > rect.MaxY)
    {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    GLint box[4];
    ToPixelBox(rect, box);
    glScissor(box[0], box[1], box[2], box[3]);
}

void cRenderGL::Clear(bool color, bool depth, const cColor& clearColor, float clearDepth)
{
    if (!color && !depth) return;
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depthMask = GL_TRUE;
    GLbitfield bits = 0;
    if (color)
    {
        glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
        // glClear honours the write masks. They are saved here, fully opened for the clear, and
        // restored afterwards, so later draws keep the masks they had.
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth)
    {
        glClearDepth(clearDepth);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glDepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    glClear(bits);
    if (color) glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    if (depth) glDepthMask(depthMask);
}

// ---- frames

void cRenderGL::BeginFrame()
{
    bool gamma = cSettings::GetInstance()->GammaCorrection;
    // The setting is read every frame, but GL is touched only when it changes. s_GammaCorrection
    // starts false, matching GL's default of sRGB conversion off.
    if (gamma == s_GammaCorrection) return;
    s_GammaCorrection = gamma;
    if (gamma)
        glEnable(GL_FRAMEBUFFER_SRGB);
    else
        glDisable(GL_FRAMEBUFFER_SRGB);
}

void cRenderGL::EndFrame()
{
    // Swaps the display and drawable that the platform layer provides; glFinish then blocks until
    // GL has completed every issued command.
    glXSwapBuffers(static_cast<Display*>(cLinuxMain_GetDisplay()),
                   static_cast<GLXDrawable>(cLinuxMain_GetDrawable()));
    glFinish();
}

void cRenderGL::Finish()
{
    // Blocks until every issued GL command has completed.
    glFinish();
}

} // namespace quorl
