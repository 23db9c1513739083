// Shader sources: one ".glsl" file split into five stage texts at marker
// comments, the process-wide text replacement table (templates), the
// registries that re-query constant and sampler IDs after a reload, and the
// names of the automatic constants. Markers are found without case anywhere
// in the text; the first occurrence counts. No compiled-shader cache exists.
#include "core/cFile.h"
#include "core/cLog.h"
#include "core/cStr.h"
#include "io/cIO.h"
#include "render/cRender.h"

namespace quorl
{

namespace
{
// One entry of the replacement table. ReplaceInShaders keeps the entries sorted by Find, with no
// two entries whose Find compares equal, and LoadShader applies every entry to every stage text.
struct cRender_ReplaceInShaders_t
{
    cStr Find;
    cStr Replace;
};

// Records where a caller wants a sampler ID delivered. ReloadShaders writes the re-queried ID
// through Out. This file only adds records and never removes them, so the int that Out points to
// must outlive every later reload.
struct cRender_ShaderSampler
{
    int ShaderID;
    cStr Name;
    int* Out;
};

// The constant counterpart of the sampler record: Out receives the re-queried constant ID after
// each ReloadShaders.
struct cRender_ShaderConst
{
    int ShaderID;
    cStr Name;
    int* Out;
};

// Process-wide and never destroyed: they outlive cRender::Free.
cList<cRender_ReplaceInShaders_t*>& ReplaceTable()
{
    // The table is created on first use through a function-local static, so it is ready whenever
    // the first caller arrives, whatever the order of static initialization.
    static cList<cRender_ReplaceInShaders_t*>* table = new cList<cRender_ReplaceInShaders_t*>;
    return *table;
}

cList<cRender_ShaderSampler>& SamplerRegistry()
{
    static cList<cRender_ShaderSampler>* list = new cList<cRender_ShaderSampler>;
    return *list;
}

cList<cRender_ShaderConst>& ConstRegistry()
{
    static cList<cRender_ShaderConst>* list = new cList<cRender_ShaderConst>;
    return *list;
}

// Position i is the name of automatic constant i. ToString and FromString both read it by index,
// so reordering the entries changes which index each name maps to.
const char* const AutoConstNames[cRender::AutoConst::Count] = {"g_ViewportWidth",
                                                               "g_ViewportHeight",
                                                               "g_ViewportInvWidth",
                                                               "g_ViewportInvHeight",
                                                               "g_WorldMatrix",
                                                               "g_WorldMatrixInverse",
                                                               "g_ViewerPos",
                                                               "g_WorldViewMatrix",
                                                               "g_ViewProjectionMatrix",
                                                               "g_WorldViewProjectionMatrix",
                                                               "g_ProjectionMatrix",
                                                               "g_ScreenMatrix",
                                                               "g_ScreenMatrixInverse",
                                                               "g_NormalMatrix",
                                                               "g_NormalViewMatrix",
                                                               "g_TimeSec",
                                                               "g_FrameTimeSec",
                                                               "g_TextureMatrix0",
                                                               "g_TextureMatrix1",
                                                               "g_TextureMatrix2",
                                                               "g_TextureMatrix3"};

// First position of marker in text[0..length), letters without case; -1 for none.
int FindMarker(const char* text, int length, const char* marker)
{
    // The loop stops once fewer than n characters remain, so the compare never reads past length.
    // With a 10-byte text and a 16-character marker it never runs and the result is -1.
    int n = static_cast<int>(strlen(marker));
    for (int p = 0; p + n <= length; p++)
        if (cStr::CompareNoCase(text + p, marker, n) == 0) return p;
    return -1;
}

int CompareFind(cRender_ReplaceInShaders_t* const* a, cRender_ReplaceInShaders_t* const* b)
{
    return cStr::Compare((*a)->Find.c_str(), (*b)->Find.c_str());
}
} // namespace

// ---- automatic constant names

const char* cRender::AutoConst::ToString(int index)
{
    // Out-of-range indices give nullptr, not an empty string.
    if (index < 0 || index >= Count) return nullptr;
    return AutoConstNames[index];
}

int cRender::AutoConst::FromString(const char* name)
{
    // A null name gives -1. Matching is exact and case-sensitive, unlike the stage markers.
    if (!name) return -1;
    for (int i = 0; i < Count; i++)
        if (strcmp(AutoConstNames[i], name) == 0) return i;
    return -1;
}

// ---- stage texts

bool cRender::Stub::LoadShader(const char* path, cStr* vertex, cStr* geometry, cStr* tessControl,
                               cStr* tessEvaluation, cStr* fragment, int* vertexLine, int* geometryLine,
                               int* tessControlLine, int* tessEvaluationLine, int* fragmentLine)
{
    // Index 0 is vertex and index 4 is fragment. The found and start arrays below use the same
    // order, so one loop serves all five stages.
    cStr* texts[5] = {vertex, geometry, tessControl, tessEvaluation, fragment};
    int* lines[5] = {vertexLine, geometryLine, tessControlLine, tessEvaluationLine, fragmentLine};
    // Every line output is set to 0 before anything can fail. All ten output pointers are
    // dereferenced unconditionally, so none may be null.
    for (int s = 0; s < 5; s++)
        *lines[s] = 0;

    cFile file;
    if (!cIO::LoadFile(path, &file, true)) return false;
    cLog::Message(" * Loading shader \"%s\"...", path);

    // The file as a string: anything after a zero byte is ignored.
    cStr text;
    const char* bytes = reinterpret_cast<const char*>(file.Data.Data());
    int size = file.Data.Count();
    // strnlen is bounded by the data size, so the file needs no terminator. An empty file, or one
    // whose first byte is zero, gives length 0 and takes the vertex warning.
    int length = bytes ? static_cast<int>(strnlen(bytes, static_cast<size_t>(size))) : 0;
    if (length == 0)
    {
        cLog::Warning("No vertex shader found.");
        return false;
    }
    // The copy gives a writable buffer that the marker loop can cut with zero bytes, while the
    // file data stays untouched.
    text.Copy(bytes, 0, length);
    char* buf = text.Buffer;

    // Each marker is searched in the whole text, so the stages may appear in any order. Only the
    // first occurrence of each marker counts.
    int found[5] = {FindMarker(buf, length, "// Vertex shader"),
                    FindMarker(buf, length, "// Geometry shader"),
                    FindMarker(buf, length, "// Tessellation Control shader"),
                    FindMarker(buf, length, "// Tessellation Evaluation shader"),
                    FindMarker(buf, length, "// Fragment shader")};
    // "// Pixel shader" is consulted only when no Fragment marker exists.
    if (found[4] < 0) found[4] = FindMarker(buf, length, "// Pixel shader");

    // Zeroing each used marker's first byte ends the stage before it.
    int start[5] = {-1, -1, -1, -1, -1};
    for (int s = 0; s < 5; s++)
    {
        if (found[s] < 0) continue;
        buf[found[s]] = 0;
        // The stage starts after the newline that ends its marker line. A marker on the last line
        // with no newline gives start = length, so that stage is empty.
        const void* eol = memchr(buf + found[s], '\n', static_cast<size_t>(length - found[s]));
        start[s] = eol ? static_cast<int>(static_cast<const char*>(eol) - buf) + 1 : length;
        int newlines = 0;
        // The newlines before the stage's first character are the lines that precede it. A marker
        // on the file's first line gives 1.
        for (int i = 0; i < start[s]; i++)
            if (buf[i] == '\n') newlines++;
        *lines[s] = newlines;
    }
    // On this failure and the next, the five texts keep whatever they held before. Only the line
    // numbers have been written.
    if (found[0] < 0)
    {
        cLog::Warning("No vertex shader found.");
        return false;
    }
    if (found[4] < 0)
    {
        cLog::Warning("No fragment / pixel shader found");
        return false;
    }

    for (int s = 0; s < 5; s++)
    {
        texts[s]->Clear();
        // strlen stops at the next cut marker or at the end, so each stage runs to whichever
        // marker follows it in the file. Text before the first marker belongs to no stage. For
        // example, vertex at 0 and fragment at 100 make the vertex text run from its start to byte
        // 99.
        if (start[s] >= 0) texts[s]->Copy(buf + start[s], 0, static_cast<int>(strlen(buf + start[s])));
    }

    // Greatest search text first, so "//@insert:" markers become include
    // lines before the include lines ('#' sorts before '/') become text.
    cList<cRender_ReplaceInShaders_t*>& table = ReplaceTable();
    // Each entry is applied to all five texts before the next one, so smaller search texts also
    // see what larger ones inserted.
    for (int i = table.Count() - 1; i >= 0; i--)
        for (int s = 0; s < 5; s++)
            texts[s]->Replace(table[i]->Find.c_str(), table[i]->Replace.c_str());
    return true;
}

// Always false, and no argument is read. Every shader is built from its source.
bool cRender::Stub::LoadShaderFromCache(const char*, const char*, cFile*, cFile*)
{
    return false;
}

// ---- replacement table

void cRender::ReplaceInShaders(const char* find, const char* replace)
{
    cList<cRender_ReplaceInShaders_t*>& table = ReplaceTable();
    if (table.Count() > 0)
    {
        // The search finds the first entry whose Find is not less than find. For {"a","c"} and
        // "b": mid 0 gives low 1, and "c" differs, so a new entry is added.
        int low = 0, high = table.Count() - 1;
        while (low < high)
        {
            int mid = (low + high) / 2;
            if (cStr::Compare(find, table[mid]->Find.c_str()) > 0)
                low = mid + 1;
            else
                high = mid;
        }
        // When find is greater than every entry, low ends on the last entry, which differs, so the
        // code falls through to adding an entry.
        if (cStr::Compare(table[low]->Find.c_str(), find) == 0)
        {
            // An existing search text keeps its entry and position; only its replacement changes.
            table[low]->Replace = replace;
            return;
        }
    }
    cRender_ReplaceInShaders_t* pair = new cRender_ReplaceInShaders_t;
    pair->Find = find;
    pair->Replace = replace;
    table.Add(pair);
    // Appending breaks the order, so the whole table is re-sorted to keep the binary search valid.
    if (table.Count() >= 2) table.Sort(0, table.Count(), CompareFind);
}

// ---- ID registries

int cRender::GetShaderConstID(int shader, const char* name, int* out)
{
    // A record is added on every call with an out pointer, even when no back end exists yet. A
    // later ReloadShaders then fills in the real ID. Repeated calls register repeated records.
    if (out)
    {
        cRender_ShaderConst record;
        record.ShaderID = shader;
        record.Name = name;
        record.Out = out;
        ConstRegistry().Add(record);
    }
    Stub* backEnd = GetInstance();
    return backEnd ? backEnd->GetShaderConstID(shader, name) : -1;
}

int cRender::GetSamplerID(int shader, const char* name, int* out)
{
    if (out)
    {
        cRender_ShaderSampler record;
        record.ShaderID = shader;
        record.Name = name;
        record.Out = out;
        SamplerRegistry().Add(record);
    }
    Stub* backEnd = GetInstance();
    return backEnd ? backEnd->GetSamplerID(shader, name) : -1;
}

void cRender::ReloadShaders()
{
    // Without a back end, nothing is reloaded and no out value changes.
    Stub* backEnd = GetInstance();
    if (!backEnd) return;
    // The back end reloads first, so every ID queried below belongs to the new shaders.
    backEnd->ReloadShaders();
    cList<cRender_ShaderSampler>& samplers = SamplerRegistry();
    for (int i = 0; i < samplers.Count(); i++)
        *samplers[i].Out = backEnd->GetSamplerID(samplers[i].ShaderID, samplers[i].Name.c_str());
    cList<cRender_ShaderConst>& consts = ConstRegistry();
    for (int i = 0; i < consts.Count(); i++)
        *consts[i].Out = backEnd->GetShaderConstID(consts[i].ShaderID, consts[i].Name.c_str());
}

} // namespace quorl
