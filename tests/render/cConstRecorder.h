// The drawing recorder extended for the 2D fill tests: constants and clip
// rectangles become text lines, constant IDs differ per shader and name, and
// texture sizes and render-target use answer what a test sets. Including it
// defines the program's cRender_CreateGL; include it in one source.
#pragma once

#include <map>
#include <string>

#include "render/cRender.h"

namespace quorl
{
cRender::Stub* cRender_CreateDrawRecorder();
}
#define cRender_CreateGL cRender_CreateDrawRecorder
#include "cDrawRecorder.h"
#undef cRender_CreateGL

namespace quorl
{

class cConstRecorder : public cDrawRecorder
{
  public:
    struct Tex
    {
        int Width, Height, Depth;
        bool Target;
    };
    static inline std::map<int, Tex> Texs;
    static inline std::vector<std::string> ConstNames; // "shader name", index = ID - 1000

    // The ID answered for that shader's constant (or sampler).
    static int ConstID(int shader, const char* name)
    {
        const std::string key = std::to_string(shader) + " " + name;
        for (size_t i = 0; i < ConstNames.size(); i++)
            if (ConstNames[i] == key) return 1000 + static_cast<int>(i);
        ConstNames.push_back(key);
        return 1000 + static_cast<int>(ConstNames.size()) - 1;
    }
    // "name value" of the constant lines, the name found from the ID.
    static std::vector<std::string> Consts()
    {
        std::vector<std::string> out;
        for (const std::string& s : Only("Const "))
        {
            int id = 0;
            char rest[400] = "";
            sscanf(s.c_str(), "Const %d %399[^\n]", &id, rest);
            std::string name = id >= 1000 && id - 1000 < static_cast<int>(ConstNames.size())
                                   ? ConstNames[id - 1000].substr(ConstNames[id - 1000].find(' ') + 1)
                                   : "?";
            out.push_back(name + " " + rest);
        }
        return out;
    }

    int GetShaderConstID(int shader, const char* name) override
    {
        Log("GetShaderConstID %d %s", shader, name);
        return ConstID(shader, name);
    }
    int GetSamplerID(int shader, const char* name) const override
    {
        Log("GetSamplerID %d %s", shader, name);
        return ConstID(shader, name);
    }
    void SetShaderConst(int id, int v) override { Log("Const %d int %d", id, v); }
    void SetShaderConst(int id, float v) override { Log("Const %d %g", id, v); }
    void SetShaderConst(int id, const cVec2& v) override { Log("Const %d %g %g", id, v.x, v.y); }
    void SetShaderConst(int id, const cVec4& v) override
    {
        Log("Const %d %g %g %g %g", id, v.x, v.y, v.z, v.w);
    }
    void SetClipRect(const cRect& r) override
    {
        Log("SetClipRect %g %g %g %g", r.MinX, r.MinY, r.MaxX, r.MaxY);
    }

    int GetTextureWidth(int t) override { return Texs.count(t) ? Texs[t].Width : -1; }
    int GetTextureHeight(int t) override { return Texs.count(t) ? Texs[t].Height : -1; }
    int GetTextureDepth(int t) override { return Texs.count(t) ? Texs[t].Depth : -1; }
    bool GetTextureRenderTargetUsage(int t) override { return Texs.count(t) && Texs[t].Target; }
};

cRender::Stub* cRender_CreateGL()
{
    return new cConstRecorder();
}

} // namespace quorl
