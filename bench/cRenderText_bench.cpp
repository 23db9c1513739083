// Text layout speed: glyph quads per second for one 10,000-character line laid
// out into vertices and indices, no GL (the back end is the recording one;
// one draw call per string). Peer: Dear ImGui's ImDrawList::AddText with an
// atlas built from the same Carlito Bold file at 24 px.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <imgui.h>

#include "core/cColor.h"
#include "core/cFile.h"
#include "render/cFont.h"
#include "render/cRender.h"
#include "tests/render/cRenderRecorder.h"

using namespace quorl;

namespace
{
// Only the ImGui row reads this file; if the font does not load, that row is skipped with an
// error.
const char* CarlitoBold = "/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf";

// Cuts this source's path at its last "/bench/", so "/r/bench/x.cpp" gives "/r". If the file
// cannot be read, the ifstream fails and an empty string comes back.
std::string RepoFile(const char* relative)
{
    std::string root = __FILE__;
    root = root.substr(0, root.rfind("/bench/"));
    std::ifstream in(root + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Built on the first call by repeating the words, then cut to exactly 10000 characters.
const std::string& Text()
{
    static std::string text;
    if (text.empty())
    {
        const char* words =
            "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS! ";
        while (text.size() < 10000)
            text += words;
        text.resize(10000);
    }
    return text;
}

// Counts one quad for every character that is not a space.
long Quads()
{
    long n = 0;
    for (char c : Text())
        n += c != ' ';
    return n;
}

// The id is cached only on success, so after a failure each call retries and returns -1 again.
int OurFont()
{
    static int id = -1;
    if (id >= 0) return id;
    cRender::Init(0);
    std::string bytes = RepoFile("data/Fonts/Calibri B24.cFont");
    cFile file;
    file.Copy(bytes.data(), static_cast<int>(bytes.size()), "Calibri B24.cFont");
    cRender_FONT entry;
    entry.Name = "Calibri B24";
    entry.TextureID = 1;
    // An unreadable or missing file reaches this line with empty bytes, and BM_OurLayout then
    // skips.
    if (!entry.Font.Read(file)) return -1;
    id = cRender::GetRenderFonts()->Add(entry);
    return id;
}
} // namespace

static void BM_OurLayout(benchmark::State& state)
{
    const int font = OurFont();
    if (font < 0)
    {
        state.SkipWithError("font file missing");
        return;
    }
    for (auto _ : state)
    {
        cRect r = cRender::DrawString(font, Text().c_str(), 0.0f, 100.0f, cColor::White);
        benchmark::DoNotOptimize(r);
        // Clearing the recorded calls keeps the recorder's list from growing across iterations.
        cRenderRecorder::Calls.clear();
    }
    // Quads times the iteration count, reported as a rate per second.
    state.counters["quads/s"] =
        benchmark::Counter(double(Quads()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OurLayout)->Unit(benchmark::kMicrosecond);

static void BM_ImGuiAddText(benchmark::State& state)
{
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    ImFont* font = io.Fonts->AddFontFromFileTTF(CarlitoBold, 24.0f);
    unsigned char* pixels;
    int w, h;
    // Builds the atlas before the font is used.
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    if (!font)
    {
        state.SkipWithError("Carlito Bold missing");
        return;
    }
    // The huge display size and clip rect keep the 10000-character line from being clipped.
    io.DisplaySize = ImVec2(1e7f, 1e7f);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImDrawList list(ImGui::GetDrawListSharedData());
    const char* begin = Text().c_str();
    const char* end = begin + Text().size();
    for (auto _ : state)
    {
        // The reset leaves the vertices of a single AddText call in the list, so after the loop
        // VtxBuffer.Size / 4 is the quad count of one string.
        list._ResetForNewFrame();
        list.PushClipRect(ImVec2(0, 0), ImVec2(1e7f, 1e7f));
        list.PushTextureID(io.Fonts->TexID);
        list.AddText(font, 24.0f, ImVec2(0, 100), 0xFFFFFFFF, begin, end);
        benchmark::DoNotOptimize(list.VtxBuffer.Data);
    }
    state.counters["quads/s"] =
        benchmark::Counter(double(list.VtxBuffer.Size / 4) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["quads"] = list.VtxBuffer.Size / 4;
    ImGui::EndFrame();
    ImGui::DestroyContext();
}
BENCHMARK(BM_ImGuiAddText)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
