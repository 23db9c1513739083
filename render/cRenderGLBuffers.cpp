// GL back end: vertex formats (attribute locations packed from a
// cVertex::Format), vertex and index buffers, and the draw calls, bound or
// immediate through one reused dynamic buffer of each kind. A draw takes its
// layout from the current shader's format; a format without attributes
// (stride 0) draws nothing. Draws without the bindings they need do nothing.
#include "render/cRenderGL.h"

namespace quorl
{

cList<cRenderGL_VERTEX_FORMAT> s_VertexFormats;
cList<cRenderGL_VERTEX_BUFFER> s_VertexBuffers;
cList<int> s_VertexBuffersFreeID;
cList<cRenderGL_INDEX_BUFFER> s_IndexBuffers;
cList<int> s_IndexBuffersFreeID;
// Mirrors the buffer bound on GL_ARRAY_BUFFER, so SetVertexBuffer can skip rebinding. Every code
// path that binds another buffer must either restore the old binding or update this ID.
int s_CurVertexBufferID = -1;
int s_CurIndexBufferID = -1;
int s_DynVertexBufferID = -1;
int s_DynIndexBufferID = -1;
// Only grows as formats are added, and drops back to 0 only in cRenderGL_FreeBuffers. This lets
// ApplyVertexFormat switch off locations that an earlier, wider format switched on.
int cRenderGL_VERTEX_FORMAT::UsedAttribs = 0;
GLuint cRenderGL_VERTEX_BUFFER::Array = 0;

namespace
{
// Indexed by the cTopology::Enum value, so the entries must follow the enum's order. The two
// GL_PATCHES entries differ only by the GL_PATCH_VERTICES value that ChoosePrimitive sets.
const GLenum cRenderGL_TOPOLOGY[7] = {GL_POINTS,         GL_LINES,   GL_LINE_STRIP, GL_TRIANGLES,
                                      GL_TRIANGLE_STRIP, GL_PATCHES, GL_PATCHES};

// Name 0 means no GL object. The same value starts new records and resets freed ones.
const cRenderGL_VERTEX_BUFFER EmptyVertexBuffer = {0, 0};
const cRenderGL_INDEX_BUFFER EmptyIndexBuffer = {0, 0, 4};

// The format of the current shader, or null when no shader is bound or the
// format has no attributes (its stride 0 would divide the vertex count).
const cRenderGL_VERTEX_FORMAT* CurrentFormat()
{
    if (s_CurShaderID < 0 || s_CurShaderID >= s_Shaders.Count()) return nullptr;
    int f = s_Shaders[s_CurShaderID].VertexFormat;
    if (f < 0 || f >= s_VertexFormats.Count()) return nullptr;
    const cRenderGL_VERTEX_FORMAT& format = s_VertexFormats[f];
    return format.Stride > 0 ? &format : nullptr;
}

// The GL primitive: a triangle list becomes patches of 3 while the current
// shader has a tessellation control stage (one that compiled and is attached).
GLenum ChoosePrimitive(cTopology::Enum topology)
{
    if (topology == cTopology::TriangleList && s_CurShaderID >= 0 &&
        s_Shaders[s_CurShaderID].TessControlShader != 0)
        topology = cTopology::Patches3;
    // GL_PATCH_VERTICES is context state, so it is written again on each patch draw rather than
    // once per shader.
    if (topology == cTopology::Patches3) glPatchParameteri(GL_PATCH_VERTICES, 3);
    if (topology == cTopology::Patches4) glPatchParameteri(GL_PATCH_VERTICES, 4);
    return cRenderGL_TOPOLOGY[topology];
}

GLuint CurrentName(const cList<cRenderGL_VERTEX_BUFFER>& table, int id)
{
    // Id -1 gives name 0, so restoring it unbinds.
    return id >= 0 ? table[id].Name : 0;
}

GLuint CurrentName(const cList<cRenderGL_INDEX_BUFFER>& table, int id)
{
    return id >= 0 ? table[id].Name : 0;
}
} // namespace

// ---- records

void cRenderGL_VERTEX_BUFFER::SetData(const void* data, unsigned long bytes, bool isStatic)
{
    // Size is kept in bytes so that the bound DrawArrays can derive its vertex count as Size /
    // Stride. The buffer must already be bound on GL_ARRAY_BUFFER.
    Size = bytes;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data,
                 isStatic ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
}

void cRenderGL_INDEX_BUFFER::SetData(const void* data, int count, int indexSize, bool isStatic)
{
    Count = count;
    IndexSize = indexSize;
    // Widening to GLsizeiptr before the multiply keeps a large count from overflowing int. For
    // example, 300 two-byte indices make a store of 600 bytes.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * indexSize, data,
                 isStatic ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
}

// ---- life cycle

void cRenderGL_CreateVertexArray()
{
    // Does nothing when an array already exists, so repeated calls create only one vertex array
    // object.
    if (cRenderGL_VERTEX_BUFFER::Array != 0) return;
    glGenVertexArrays(1, &cRenderGL_VERTEX_BUFFER::Array);
    glBindVertexArray(cRenderGL_VERTEX_BUFFER::Array);
}

void cRenderGL_FreeBuffers()
{
    s_VertexFormats.Clear();
    cRenderGL_VERTEX_FORMAT::UsedAttribs = 0;

    for (int i = 0; i < s_VertexBuffers.Count(); i++)
    {
        // Each GL name is deleted before its record is reset and the table emptied; after the
        // Clear no name is left to delete.
        if (s_VertexBuffers[i].Name != 0) glDeleteBuffers(1, &s_VertexBuffers[i].Name);
        s_VertexBuffers[i] = EmptyVertexBuffer;
    }
    s_VertexBuffers.Clear();
    s_VertexBuffersFreeID.Clear();
    // Both IDs are reset so that the next SetVertexBuffer really binds, and the next immediate
    // draw creates a fresh dynamic buffer.
    s_CurVertexBufferID = s_DynVertexBufferID = -1;

    for (int i = 0; i < s_IndexBuffers.Count(); i++)
    {
        if (s_IndexBuffers[i].Name != 0) glDeleteBuffers(1, &s_IndexBuffers[i].Name);
        s_IndexBuffers[i] = EmptyIndexBuffer;
    }
    s_IndexBuffers.Clear();
    s_IndexBuffersFreeID.Clear();
    s_CurIndexBufferID = s_DynIndexBufferID = -1;

    if (cRenderGL_VERTEX_BUFFER::Array != 0)
    {
        // Unbinds the vertex array object before deleting it; Array becomes 0 so that
        // cRenderGL_CreateVertexArray makes a new one.
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &cRenderGL_VERTEX_BUFFER::Array);
        cRenderGL_VERTEX_BUFFER::Array = 0;
    }
}

// ---- vertex formats

int cRenderGL::AddVertexFormat(const cVertex::Format& format)
{
    cRenderGL_VERTEX_FORMAT record;
    // Zeroing gives every slot past the format's attributes Count 0, which ApplyVertexFormat
    // treats as a location to disable.
    memset(record.Attribs, 0, sizeof(record.Attribs));
    record.Stride = 0;
    int n = format.Count();
    // Only 16 locations exist. A larger format, or any invalid attribute, returns -1 and registers
    // nothing.
    if (n > 16) return -1;
    for (int i = 0; i < n; i++)
    {
        const cVertex::Attrib& a = format[i];
        if (!a.IsValid()) return -1;
        record.Attribs[i].Type = a.Type;
        record.Attribs[i].Count = a.Count;
        // Attributes are packed with no padding. If SizeOf gives 4 for the float type and 1 for
        // UByte, then 3 floats followed by 4 bytes give offsets 0 and 12 and a stride of 16.
        record.Attribs[i].Offset = record.Stride;
        record.Stride += a.Count * cVertexType::SizeOf(a.Type);
    }
    record.Format = format;
    int before = s_VertexFormats.Count();
    int id = s_VertexFormats.Add(record);
    // A failed Add is detected by the count: the new index must equal the old count.
    if (id != before) return -1;
    if (n > cRenderGL_VERTEX_FORMAT::UsedAttribs) cRenderGL_VERTEX_FORMAT::UsedAttribs = n;
    return id;
}

int cRenderGL::GetVertexSize(int format)
{
    // An unknown format answers 0 rather than failing.
    if (format < 0 || format >= s_VertexFormats.Count()) return 0;
    return s_VertexFormats[format].Stride;
}

void ApplyVertexFormat()
{
    int used = cRenderGL_VERTEX_FORMAT::UsedAttribs;
    // With no formats or no bound shader, nothing is touched, and the attribute state from earlier
    // draws stays.
    if (used == 0 || s_CurShaderID < 0) return;
    int f = s_Shaders[s_CurShaderID].VertexFormat;
    if (f < 0 || f >= s_VertexFormats.Count()) return;
    const cRenderGL_VERTEX_FORMAT& format = s_VertexFormats[f];
    // The loop runs over UsedAttribs, not over this format's count, so locations left enabled by a
    // wider format are disabled here.
    for (int i = 0; i < used; i++)
    {
        const cRenderGL_VERTEX_FORMAT::Attrib& a = format.Attribs[i];
        if (a.Count <= 0)
        {
            glDisableVertexAttribArray(i);
            continue;
        }
        glEnableVertexAttribArray(i);
        // Only UByte maps to GL_UNSIGNED_BYTE; every other type is sent as float. With
        // normalization on, bytes become 0..1, while GL ignores the flag for floats.
        GLenum type = a.Type == cVertexType::UByte ? GL_UNSIGNED_BYTE : GL_FLOAT;
        // The offset is read against the buffer bound on GL_ARRAY_BUFFER at this moment. The draws
        // therefore call this function only after their vertex buffer is bound.
        glVertexAttribPointer(i, a.Count, type, GL_TRUE, format.Stride,
                              reinterpret_cast<const void*>(static_cast<intptr_t>(a.Offset)));
    }
}

// ---- buffers

int cRenderGL::AddVertexBuffer(const void* data, unsigned long bytes)
{
    // The new buffer has to be bound for its upload. The previous binding is then put back so that
    // GL agrees with s_CurVertexBufferID.
    GLuint previous = CurrentName(s_VertexBuffers, s_CurVertexBufferID);
    cRenderGL_VERTEX_BUFFER record = EmptyVertexBuffer;
    glGenBuffers(1, &record.Name);
    glBindBuffer(GL_ARRAY_BUFFER, record.Name);
    record.SetData(data, bytes, true);
    glBindBuffer(GL_ARRAY_BUFFER, previous);
    int id = cRenderGL_AddRecord(s_VertexBuffers, s_VertexBuffersFreeID, record);
    // When the table cannot grow, the GL object is deleted and -1 is returned, so nothing is left
    // behind.
    if (id < 0) glDeleteBuffers(1, &record.Name);
    return id;
}

int cRenderGL::AddIndexBuffer(const void* data, int count, int indexSize)
{
    // The vertex array object records the element binding: put it back.
    GLuint previous = CurrentName(s_IndexBuffers, s_CurIndexBufferID);
    cRenderGL_INDEX_BUFFER record = EmptyIndexBuffer;
    glGenBuffers(1, &record.Name);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, record.Name);
    record.SetData(data, count, indexSize, true);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, previous);
    int id = cRenderGL_AddRecord(s_IndexBuffers, s_IndexBuffersFreeID, record);
    if (id < 0) glDeleteBuffers(1, &record.Name);
    return id;
}

void cRenderGL::FreeVertexBuffer(int buffer)
{
    if (!cRenderGL_IsValidID(s_VertexBuffers, s_VertexBuffersFreeID, buffer)) return;
    // Unbinds first, so the current ID never names a freed record.
    if (buffer == s_CurVertexBufferID) SetVertexBuffer(-1);
    // A freed ID is handed out again: immediate draws must not write into it.
    if (buffer == s_DynVertexBufferID) s_DynVertexBufferID = -1;
    // The name is deleted before cRenderGL_FreeRecord overwrites it with 0.
    if (s_VertexBuffers[buffer].Name != 0) glDeleteBuffers(1, &s_VertexBuffers[buffer].Name);
    cRenderGL_FreeRecord(s_VertexBuffers, s_VertexBuffersFreeID, buffer, EmptyVertexBuffer);
}

void cRenderGL::FreeIndexBuffer(int buffer)
{
    if (!cRenderGL_IsValidID(s_IndexBuffers, s_IndexBuffersFreeID, buffer)) return;
    if (buffer == s_CurIndexBufferID) SetIndexBuffer(-1);
    if (buffer == s_DynIndexBufferID) s_DynIndexBufferID = -1;
    if (s_IndexBuffers[buffer].Name != 0) glDeleteBuffers(1, &s_IndexBuffers[buffer].Name);
    cRenderGL_FreeRecord(s_IndexBuffers, s_IndexBuffersFreeID, buffer, EmptyIndexBuffer);
}

void cRenderGL::SetVertexBuffer(int buffer)
{
    // This early return relies on s_CurVertexBufferID matching the GL binding.
    if (buffer == s_CurVertexBufferID) return;
    // Any invalid ID, including -1 or a freed ID, unbinds the buffer and clears the current ID.
    if (!cRenderGL_IsValidID(s_VertexBuffers, s_VertexBuffersFreeID, buffer))
    {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        s_CurVertexBufferID = -1;
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, s_VertexBuffers[buffer].Name);
    s_CurVertexBufferID = buffer;
}

void cRenderGL::SetIndexBuffer(int buffer)
{
    if (buffer == s_CurIndexBufferID) return;
    if (!cRenderGL_IsValidID(s_IndexBuffers, s_IndexBuffersFreeID, buffer))
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        s_CurIndexBufferID = -1;
        return;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_IndexBuffers[buffer].Name);
    s_CurIndexBufferID = buffer;
}

// ---- draws

void cRenderGL::DrawArrays(cTopology::Enum topology)
{
    const cRenderGL_VERTEX_FORMAT* format = CurrentFormat();
    // The draw needs a bound shader whose format has a stride, plus a bound vertex buffer; without
    // them it does nothing.
    if (!format || s_CurVertexBufferID < 0) return;
    ApplyVertexFormat();
    // The division truncates. For example, 100 bytes with a stride of 16 draw 6 vertices, and the
    // last 4 bytes are ignored.
    uint64_t count = s_VertexBuffers[s_CurVertexBufferID].Size / static_cast<uint64_t>(format->Stride);
    glDrawArrays(ChoosePrimitive(topology), 0, static_cast<GLsizei>(count));
}

void cRenderGL::DrawIndexed(cTopology::Enum topology)
{
    if (!CurrentFormat() || s_CurVertexBufferID < 0 || s_CurIndexBufferID < 0) return;
    ApplyVertexFormat();
    GLenum primitive = ChoosePrimitive(topology);
    const cRenderGL_INDEX_BUFFER& indices = s_IndexBuffers[s_CurIndexBufferID];
    // Any IndexSize other than 2 is read as 32-bit indices. All Count indices are drawn from
    // offset 0 of the bound element buffer.
    glDrawElements(primitive, indices.Count, indices.IndexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                   nullptr);
}

void cRenderGL::SetDynVertexBuffer(const void* data, unsigned long bytes)
{
    if (s_DynVertexBufferID < 0)
    {
        // The first use creates the buffer through AddVertexBuffer, which restores the previous
        // binding, so it is bound here. If creation fails, the ID stays -1 and SetVertexBuffer(-1)
        // unbinds, so the following draw does nothing.
        s_DynVertexBufferID = AddVertexBuffer(data, bytes);
        SetVertexBuffer(s_DynVertexBufferID);
        return;
    }
    // It is bound before SetData because SetData writes to whatever buffer is on GL_ARRAY_BUFFER.
    // Each later call replaces the store with dynamic usage.
    SetVertexBuffer(s_DynVertexBufferID);
    s_VertexBuffers[s_DynVertexBufferID].SetData(data, bytes, false);
}

void cRenderGL::SetDynIndexBuffer(const void* data, int count, int indexSize)
{
    if (s_DynIndexBufferID < 0)
    {
        s_DynIndexBufferID = AddIndexBuffer(data, count, indexSize);
        SetIndexBuffer(s_DynIndexBufferID);
        return;
    }
    // The element binding is part of the vertex array object, so it is bound through
    // SetIndexBuffer to keep s_CurIndexBufferID in step.
    SetIndexBuffer(s_DynIndexBufferID);
    s_IndexBuffers[s_DynIndexBufferID].SetData(data, count, indexSize, false);
}

void cRenderGL::DrawArrays(cTopology::Enum topology, const void* vertices, int count)
{
    const cRenderGL_VERTEX_FORMAT* format = CurrentFormat();
    // A count of 0 is allowed: it uploads 0 bytes and draws nothing.
    if (!format || count < 0) return;
    // The byte size is the stride times the count, so a stride of 16 and 6 vertices upload 96
    // bytes. The bound draw then divides back: 96 / 16 gives 6.
    SetDynVertexBuffer(vertices,
                       static_cast<unsigned long>(format->Stride) * static_cast<unsigned long>(count));
    // The dynamic buffer stays bound afterwards, replacing any buffer the caller had set. A later
    // bound draw must call SetVertexBuffer again.
    DrawArrays(topology);
}

void cRenderGL::DrawIndexed(cTopology::Enum topology, const void* vertices, int vertexCount,
                            const void* indices, int indexCount, int indexSize)
{
    const cRenderGL_VERTEX_FORMAT* format = CurrentFormat();
    if (!format || vertexCount < 0 || indexCount < 0) return;
    SetDynVertexBuffer(vertices,
                       static_cast<unsigned long>(format->Stride) * static_cast<unsigned long>(vertexCount));
    // indexSize is passed on unchecked. DrawIndexed reads any value other than 2 as 32-bit
    // indices.
    SetDynIndexBuffer(indices, indexCount, indexSize);
    // Afterwards both dynamic buffers remain the current bindings.
    DrawIndexed(topology);
}

} // namespace quorl
