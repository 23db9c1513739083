// GL back end: shader programs built from one source file each (stages split
// by cRender::Stub::LoadShader), include templates from
// "data/Shaders/Templates", the shader table and in-place reloading. Only the
// vertex and fragment stages decide a build; an optional stage that fails to
// compile is deleted and stays out of the program. Logs are logged as "%s".
#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cIO.h"
#include "render/cRenderGL.h"

namespace quorl
{

// Shader records indexed by shader ID; a freed slot stays in the list and its index is kept in
// s_ShadersFreeID, which cRenderGL_IsValidID consults.
cList<cRenderGL_SHADER> s_Shaders;
cList<int> s_ShadersFreeID;
// -1 means no program is bound; the setters in the constants file and SetTexture do nothing then.
int s_CurShaderID = -1;

namespace
{
// LoadTemplates drops the first 12 characters of each path found here to get the include name, so
// this prefix and that count must change together.
const char* const TemplatesFolder = "data/Shaders/Templates";

// One entry per stage: the GL shader type and the version line put first in that stage's sources.
struct Stage
{
    GLenum Type;
    const char* Version;
};

// Stage order: vertex, geometry, tessellation control, tessellation
// evaluation, fragment.
const Stage Stages[5] = {{GL_VERTEX_SHADER, "#version 140\n"},
                         {GL_GEOMETRY_SHADER, "#version 150 core\n"},
                         {GL_TESS_CONTROL_SHADER, "#version 410 core\n"},
                         {GL_TESS_EVALUATION_SHADER, "#version 410 core\n"},
                         {GL_FRAGMENT_SHADER, "#version 140\n"}};

// stage must be 0 to 4, in the same order as Stages; the record's five stage-object fields are
// reached by that index.
GLuint* StageObject(cRenderGL_SHADER* s, int stage)
{
    GLuint* objects[5] = {&s->VertexShader, &s->GeometryShader, &s->TessControlShader,
                          &s->TessEvaluationShader, &s->FragmentShader};
    return objects[stage];
}

// Leading and trailing line breaks removed, one "\n" appended; empty stays empty.
cStr NormaliseDefines(const char* defines)
{
    // For example "\nFOO 1\n\n" gives "FOO 1\n"; input made only of line breaks trims to empty but
    // still gets the "\n", because the test below looks at the untrimmed text.
    cStr text(defines);
    text.TrimStart(cStr::EndLn.c_str());
    text.TrimEnd(cStr::EndLn.c_str());
    if (defines && defines[0]) text.Append('\n');
    return text;
}

bool IsSamplerType(GLenum type)
{
    // Any other type, including sampler types not listed here, becomes an automatic or ordinary
    // constant.
    switch (type)
    {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_RECT_SHADOW:
        return true;
    }
    return false;
}

// Whether the sources (archives included) hold the file; logs nothing.
bool Readable(const char* path)
{
    cFile file;
    return cIO::LoadFile(path, &file, false);
}

// Reads the active uniforms of the freshly linked program into its lists.
void ScanUniforms(cRenderGL_SHADER* out)
{
    // glUniform1i below only reaches the program in use, so this one is bound for the scan and the
    // previous one rebound at the end.
    GLuint previous = s_CurShaderID >= 0 ? s_Shaders[s_CurShaderID].Program : 0;
    glUseProgram(out->Program);
    GLint count = 0, maxLength = 0;
    glGetProgramiv(out->Program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(out->Program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    cList<char> buffer;
    // One extra byte beyond GL's reported maximum length, which already counts the terminator.
    buffer.SetCount(maxLength + 1);
    for (GLint i = 0; i < count; i++)
    {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(out->Program, static_cast<GLuint>(i), maxLength + 1, &length, &size, &type,
                           buffer.Data());
        cStr name;
        name.Copy(buffer.Data(), 0, length);
        // For example "lights[0]" becomes "lights", so GetShaderConstID finds arrays by their base
        // name and the location is that of element 0.
        if (name.Length > 2 && strcmp(name.c_str() + name.Length - 3, "[0]") == 0)
            name.Copy(buffer.Data(), 0, name.Length - 3); // arrays are known by their base name
        GLint location = glGetUniformLocation(out->Program, name.c_str());
        if (IsSamplerType(type))
        {
            cRenderGL_SHADER::Sampler sampler;
            sampler.Name = name;
            // Units are handed out 0, 1, 2 in discovery order and written into the program at
            // once; the later sort moves the records but keeps each Unit.
            sampler.Unit = out->Samplers.Count();
            glUniform1i(location, sampler.Unit);
            out->Samplers.Add(sampler);
            continue;
        }
        int autoConst = cRender::AutoConst::FromString(name.c_str());
        if (autoConst != -1)
        {
            cRenderGL_SHADER::AutoConstant entry = {autoConst, location};
            out->AutoConsts.Add(entry);
            continue;
        }
        cRenderGL_SHADER::Const constant;
        constant.Name = name;
        constant.Location = location;
        out->Consts.Add(constant);
    }
    // After sorting, sampler IDs are name order: found as "b" then "a", ID 0 is "a" with unit 1.
    out->Samplers.Sort(0, out->Samplers.Count(), cRenderGL_SHADER::Sampler::Compare);
    glUseProgram(previous);
}
} // namespace

// ---- records

int cRenderGL_SHADER::Sampler::Compare(const Sampler* a, const Sampler* b)
{
    // Exact, case-sensitive order, the same comparison GetSamplerID uses for lookup.
    return cStr::Compare(a->Name.c_str(), b->Name.c_str());
}

// Clear only forgets handles; it deletes no GL object, so call Free first on a record that owns
// any.
void cRenderGL_SHADER::Clear()
{
    Name.Clear();
    Defines.Clear();
    FileName.Clear();
    VertexFormat = -1;
    Program = VertexShader = GeometryShader = TessControlShader = TessEvaluationShader = FragmentShader = 0;
    Samplers.Clear();
    AutoConsts.Clear();
    Consts.Clear();
}

void cRenderGL_SHADER::Free()
{
    // Handles are zeroed after deletion, so calling Free twice does no second delete.
    if (Program != 0) glDeleteProgram(Program);
    Program = 0;
    for (int s = 0; s < 5; s++)
    {
        GLuint* object = StageObject(this, s);
        if (*object != 0) glDeleteShader(*object);
        *object = 0;
    }
}

void cRenderGL_FreeShaders()
{
    for (int i = 0; i < s_Shaders.Count(); i++)
    {
        // The bound program is released before its record is freed.
        if (i == s_CurShaderID) glUseProgram(0);
        s_Shaders[i].Free();
    }
    s_Shaders.Clear();
    s_ShadersFreeID.Clear();
    // The table is empty afterwards and every earlier shader ID is invalid.
    s_CurShaderID = -1;
}

// ---- templates

void cRenderGL_LoadTemplates()
{
    cList<cStr> files;
    cIO::SearchFiles(TemplatesFolder, &files, "glsl");
    cLog::Message(" * Loading includes from \"%s\"", TemplatesFolder);
    for (int i = 0; i < files.Count(); i++)
    {
        cFile file;
        if (!cIO::LoadFile(files[i].c_str(), &file, true)) continue;
        // "data/Shaders/Templates/X.glsl" is known as "/Templates/X.glsl".
        cStr includeName;
        // "data/Shaders/Templates/Foo.glsl" gives "/Templates/Foo.glsl"; shorter paths leave the
        // name empty.
        if (files[i].Length > 12) includeName.Copy(files[i].c_str(), 12, files[i].Length - 12);
        includeName.BackSlashesToSlashes();
        cStr includeLine = cStr::Format("#include \"%s\"", includeName.c_str());
        cStr marker("//@insert:");
        marker.Append(files[i].GetFileName().GetFileBase());
        // Each "//@insert:Foo" marker is first turned into the include line, so with the extension
        // it stays an include, and without it the replacement below swaps in the file text.
        cRender::ReplaceInShaders(marker.c_str(), includeLine.c_str());

        const char* bytes = reinterpret_cast<const char*>(file.Data.Data());
        int size = file.Data.Count();
        if (glExt_Supported::Include)
        {
            glNamedStringARB(GL_SHADER_INCLUDE_ARB, includeName.Length, includeName.c_str(), size,
                             bytes ? bytes : "");
            continue;
        }
        cStr text;
        // strnlen stops at the first NUL within the file's bytes, so text after a NUL is dropped.
        if (bytes) text.Copy(bytes, 0, static_cast<int>(strnlen(bytes, static_cast<size_t>(size))));
        cRender::ReplaceInShaders(includeLine.c_str(), text.c_str());
    }
}

// ---- build

void CreateShader_ShowLog(GLuint shader, GLuint program, bool ok, cStr* errors)
{
    GLint length = 0;
    if (shader != 0)
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    else
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // A length of 0 or 1 holds at most the terminator, so there is nothing to log.
    if (length <= 1) return;
    cList<char> buffer;
    buffer.SetCount(length + 1);
    GLsizei written = 0;
    if (shader != 0)
        glGetShaderInfoLog(shader, length, &written, buffer.Data());
    else
        glGetProgramInfoLog(program, length, &written, buffer.Data());
    cStr text;
    text.Copy(buffer.Data(), 0, written);
    // Each '%' in the log becomes 'P' before it is logged or appended to errors.
    text.Replace('%', 'P');
    // A successful build logs its messages but adds nothing to errors; only failures reach the
    // caller's text.
    if (ok)
    {
        cLog::Message("%s", text.c_str());
        return;
    }
    cLog::Warning("%s", text.c_str());
    if (errors) errors->Append(text);
}

bool CreateShader(const char* name, int vertexFormat, const char* defines, cRenderGL_SHADER* out,
                  cStr* errors)
{
    // The same checks as GetShaderID, so a direct call with a bad format or empty name fails
    // before touching GL.
    if (!name || !name[0] || vertexFormat < 0 || vertexFormat >= s_VertexFormats.Count()) return false;

    cStr path = cStr::Format("%s.glsl", name);
    // Names under "UserPrefs/Shaders" (17 characters) are used as given; anything else first tries
    // "data/Shaders/Name.glsl" and then the bare "Name.glsl".
    bool userPrefs = strncmp(path.c_str(), "UserPrefs/Shaders", 17) == 0;
    if (!userPrefs) path.Insert(0, "data/Shaders/");
    cStr texts[5];
    // Filled by LoadShader per stage and used below in the #line directive, so compiler messages
    // name the file's own lines.
    int lines[5];
    auto load = [&](const cStr& file)
    {
        return cRender::Stub::LoadShader(file.c_str(), &texts[0], &texts[1], &texts[2], &texts[3], &texts[4],
                                         &lines[0], &lines[1], &lines[2], &lines[3], &lines[4]);
    };
    // texts index order matches Stages: 0 vertex, 4 fragment, 1 to 3 the optional stages.
    bool loaded = load(path);
    // A file that is there but gave no shader, which is not a missing file.
    cStr noShader = !loaded && Readable(path.c_str()) ? path : cStr();
    // The bare name, unless that is the path just tried; after a file that
    // was there, only when the bare one is there too, so that no "Can't load
    // file" line follows.
    if (!loaded && !userPrefs)
    {
        cStr bare = cStr::Format("%s.glsl", name);
        if (noShader.Length == 0 || Readable(bare.c_str()))
        {
            path = bare;
            loaded = load(path);
            if (!loaded && Readable(path.c_str())) noShader = path;
        }
    }
    if (!loaded)
    {
        // A missing file returns false here without a warning of its own.
        if (noShader.Length > 0) cLog::Warning("Shader file \"%s\" holds no shader.", noShader.c_str());
        return false;
    }
    // A marker with no text after it would link the other stage alone.
    const char* emptyStage = texts[0].Length == 0 ? "vertex" : (texts[4].Length == 0 ? "fragment" : nullptr);
    if (emptyStage)
    {
        cLog::Warning("Shader file \"%s\" has an empty %s shader.", path.c_str(), emptyStage);
        return false;
    }

    out->Name = name;
    out->VertexFormat = vertexFormat;
    out->Defines = defines ? defines : "";
    out->FileName = path;
    // From here on the record owns GL objects even if the build fails; AddShader and ReloadShaders
    // free them on a false return.
    out->Program = glCreateProgram();
    out->VertexShader = out->FragmentShader = 0;

    const char* include =
        glExt_Supported::Include ? "#extension GL_ARB_shading_language_include : require\n" : "";
    const char* macros = "#define saturate(x) clamp(x, 0.0, 1.0)\n#define lerp mix\n";
    cStr normalised = NormaliseDefines(defines);
    bool compiled[5] = {true, true, true, true, true};
    for (int s = 0; s < 5; s++)
    {
        if (texts[s].Length == 0) continue;
        GLuint* object = StageObject(out, s);
        *object = glCreateShader(Stages[s].Type);
        // The count of line breaks before the stage names the file's own
        // lines in messages under GLSL 1.40 and 1.50; Mesa's 4.10 stages
        // report them one lower.
        cStr line = cStr::Format("#line %d\n", lines[s]);
        // The version line must come first for GLSL; defines and macros precede #line so the
        // stage's own text keeps its file line numbers.
        const GLchar* sources[6] = {Stages[s].Version,  include,      macros,
                                    normalised.c_str(), line.c_str(), texts[s].c_str()};
        glShaderSource(*object, 6, sources, nullptr);
        glCompileShader(*object);
        GLint status = GL_FALSE;
        glGetShaderiv(*object, GL_COMPILE_STATUS, &status);
        compiled[s] = status == GL_TRUE;
        // Only a stage that compiled is attached, so a failed stage never reaches the link.
        if (compiled[s]) glAttachShader(out->Program, *object);
        CreateShader_ShowLog(*object, 0, compiled[s], errors);
        // A failed optional stage is not part of the program, so it must not
        // count as present (a tessellation stage would turn draws into patches).
        if (!compiled[s] && s != 0 && s != 4)
        {
            glDeleteShader(*object);
            *object = 0;
        }
    }
    // A failed vertex or fragment stage keeps its object for Free to delete, while a failed
    // optional stage was already deleted above.
    if (!compiled[0] || !compiled[4]) return false;

    const cVertex::Format& format = s_VertexFormats[vertexFormat].Format;
    for (int i = 0; i < format.Count(); i++)
        if (format[i].Name.Length > 0) glBindAttribLocation(out->Program, i, format[i].Name.c_str());

    glLinkProgram(out->Program);
    GLint linked = GL_FALSE;
    glGetProgramiv(out->Program, GL_LINK_STATUS, &linked);
    CreateShader_ShowLog(0, out->Program, linked == GL_TRUE, errors);
    if (linked != GL_TRUE) return false;

    // Uniform lists are read only after a successful link, when locations exist.
    ScanUniforms(out);
    return true;
}

// ---- shader table

int cRenderGL::AddShader(const char* name, int vertexFormat, const char* defines, cStr* errors)
{
    cRenderGL_SHADER record;
    if (!CreateShader(name, vertexFormat, defines, &record, errors))
    {
        // A failed build may still hold a program and stage objects, which are deleted here.
        record.Free();
        return -1;
    }
    int id = cRenderGL_AddRecord(s_Shaders, s_ShadersFreeID, record);
    // A record the table did not take is freed so its GL objects are not left behind.
    if (id < 0) record.Free();
    return id;
}

int cRenderGL::GetShaderID(const char* name, int vertexFormat, const char* defines, cStr* errors)
{
    if (!name || !name[0] || vertexFormat < 0 || vertexFormat >= s_VertexFormats.Count()) return -1;
    // A null defines matches a record built with no defines, since both compare as "".
    const char* wanted = defines ? defines : "";
    for (int i = 0; i < s_Shaders.Count(); i++)
    {
        const cRenderGL_SHADER& s = s_Shaders[i];
        // Names compare without case but defines exactly, so "Sky" and "sky" share one program
        // while "A=1" and "A = 1" build two.
        if (s.VertexFormat == vertexFormat && cStr::CompareNoCase(s.Name.c_str(), name) == 0 &&
            cStr::Compare(s.Defines.c_str(), wanted) == 0)
            return i;
    }
    // A miss builds and adds a new shader, so this can return -1 and append build errors.
    return AddShader(name, vertexFormat, defines, errors);
}

void cRenderGL::SetShader(int shader)
{
    // Rebinding the current ID returns here and uploads no automatic constants.
    if (shader == s_CurShaderID) return;
    if (cRenderGL_IsValidID(s_Shaders, s_ShadersFreeID, shader))
    {
        const cRenderGL_SHADER& s = s_Shaders[shader];
        // A record without a program or its two required stages unbinds instead of binding.
        if (s.Program != 0 && s.VertexShader != 0 && s.FragmentShader != 0)
        {
            glUseProgram(s.Program);
            s_CurShaderID = shader;
            SetShaderAutoConstants();
            return;
        }
    }
    glUseProgram(0);
    s_CurShaderID = -1;
}

int cRenderGL::GetCurShaderVertexFormat()
{
    return s_CurShaderID >= 0 ? s_Shaders[s_CurShaderID].VertexFormat : -1;
}

void cRenderGL::FreeShader(int shader)
{
    if (!cRenderGL_IsValidID(s_Shaders, s_ShadersFreeID, shader)) return;
    // Unbinding first keeps s_CurShaderID from naming the slot being freed.
    if (shader == s_CurShaderID) SetShader(-1);
    s_Shaders[shader].Free();
    cRenderGL_FreeRecord(s_Shaders, s_ShadersFreeID, shader, cRenderGL_SHADER());
}

void cRenderGL::ReloadShaders()
{
    // Templates are loaded first so rewritten markers and includes are in place before any shader
    // is rebuilt.
    cRenderGL_LoadTemplates();
    cStr rule;
    rule.Append('-', 60);
    cLog::Message("%s", rule.c_str());
    // Nothing stays bound while programs are replaced; callers must bind again with SetShader
    // afterwards.
    SetShader(-1);
    int reloaded = 0;
    for (int i = 0; i < s_Shaders.Count(); i++)
    {
        if (!cRenderGL_IsValidID(s_Shaders, s_ShadersFreeID, i)) continue;
        cRenderGL_SHADER scratch;
        cRenderGL_SHADER& old = s_Shaders[i];
        // The new build goes into scratch first, so a failure leaves the old program and its
        // uniform lists in use.
        if (CreateShader(old.Name.c_str(), old.VertexFormat, old.Defines.c_str(), &scratch, nullptr))
        {
            old.Free();
            // The old GL objects were freed just before; the record now holds the new handles and
            // lists.
            old = scratch;
            reloaded++;
        }
        else
            scratch.Free(); // the old program stays
    }
    cLog::Message("%s%sReloaded %d Shaders.", rule.c_str(), cStr::EndLn.c_str(), reloaded);
}

} // namespace quorl
