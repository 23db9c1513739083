// Replays every fuzz target's seeds (tests/fuzz/<name>_seeds/) through the
// target's own entry point, compiled into this program under a name of its
// own, so the targets' checks are code the test build runs: a check that
// trips fails the target's case with the seed's name and the check's line.
// Also shows that the TIFF target's second decode and its comparison catch a
// decoder whose answer or pixels come from memory nobody wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/cFile.h"
#include "io/cCodecTiff.h"
#include "io/cImage.h"
#include "tests/fuzz/cFuzzCheck.h"
#include "tests/support/cHeapFill.h"

// The entry points, one QUORL_FUZZ_TARGET(name) line each, listed by the
// build from the *_fuzz.cpp files.
#define QUORL_FUZZ_TARGET(name) extern "C" int QuorlFuzz_##name(const uint8_t*, size_t);
#include "cFuzzTargets.inc"
#undef QUORL_FUZZ_TARGET

namespace quorl
{
namespace fuzz
{
int CheckTiff(cIO::ImageCodec& codec, const uint8_t* data, size_t size);
}
} // namespace quorl

using namespace quorl;

namespace
{
struct Target
{
    const char* Name;
    int (*Entry)(const uint8_t*, size_t);
};

const Target kTargets[] = {
#define QUORL_FUZZ_TARGET(name) {#name, QuorlFuzz_##name},
#include "cFuzzTargets.inc"
#undef QUORL_FUZZ_TARGET
};

struct Seed
{
    std::string Path;
    std::vector<uint8_t> Bytes;
};

// The files of a target's seed folder, by name.
std::vector<Seed> SeedsOf(const std::string& target)
{
    std::vector<Seed> seeds;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(QUORL_FUZZ_DIR "/" + target + "_seeds", error))
    {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.push_back({entry.path().string(), {std::istreambuf_iterator<char>(in), {}}});
    }
    std::sort(seeds.begin(), seeds.end(), [](const Seed& a, const Seed& b) { return a.Path < b.Path; });
    return seeds;
}

// Runs one input; empty when every check held, else the check that tripped.
template <class Call> std::string Replay(const Call& call)
{
    try
    {
        call();
        return "";
    }
    catch (const fuzz::Broken& broken)
    {
        // A check inside a heap fill leaves the fill on.
        heapfill::g_Byte = -1;
        return std::string("the check at ") + broken.File + ":" + std::to_string(broken.Line);
    }
}

// The empty input first, as libFuzzer runs it, then every seed. Each seed is
// named before it runs, so a sanitizer report that ends the program is seen
// to belong to it.
class ReplaysTheSeeds : public testing::Test
{
  public:
    explicit ReplaysTheSeeds(const Target& target) : Of(target) {}
    void TestBody() override
    {
        std::vector<Seed> seeds = SeedsOf(Of.Name);
        ASSERT_FALSE(seeds.empty()) << "no seeds in " << QUORL_FUZZ_DIR "/" << Of.Name << "_seeds";
        // libFuzzer hands even the empty input over in a block of its own.
        static const uint8_t kNothing = 0;
        EXPECT_EQ(Replay([&] { Of.Entry(&kNothing, 0); }), "") << "the empty input";
        for (const Seed& seed : seeds)
        {
            fprintf(stderr, "replaying %s\n", seed.Path.c_str());
            EXPECT_EQ(Replay([&] { Of.Entry(seed.Bytes.data(), seed.Bytes.size()); }), "") << seed.Path;
        }
    }

  private:
    Target Of;
};

// One case a target, named after it (FuzzSeedsKeepTheChecks.tiff).
const bool kRegistered = []
{
    for (const Target& target : kTargets)
    {
        std::string name = target.Name;
        name = name.substr(0, name.rfind("_fuzz"));
        testing::RegisterTest("FuzzSeedsKeepTheChecks", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [target]() -> testing::Test* { return new ReplaysTheSeeds(target); });
    }
    return true;
}();

// The TIFF codec with one fault of the kind the target's second decode is
// there to catch: a pixel byte, or the answer, taken from a fresh block that
// nobody wrote (its bytes are the heap fill's).
class ShowsTheHeap : public cIO::ImageCodec
{
  public:
    enum Fault
    {
        InAPixel,
        InTheAnswer
    };
    explicit ShowsTheHeap(Fault fault) : Where(fault) {}
    bool Decode(const cFile& file, cImage* image) override
    {
        if (!Real.Decode(file, image)) return false;
        // Past the bytes glibc keeps its own links in when the block was free.
        volatile unsigned char* fresh = static_cast<unsigned char*>(malloc(64));
        unsigned char shown = fresh[40];
        free(const_cast<unsigned char*>(fresh));
        if (Where == InAPixel)
            image->Pixels[0] = shown;
        else if (shown == 0x5A)
        {
            image->Free();
            return false;
        }
        return true;
    }
    bool Encode(const cImage& image, cFile* file) override { return Real.Encode(image, file); }
    int CheckMagic(unsigned magic, const char* extension) override
    {
        return Real.CheckMagic(magic, extension);
    }

  private:
    Fault Where;
    cCodecTiff Real;
};

TEST(FuzzSeedsTiff, TheChecksCatchAnAnswerOrAPixelFromTheHeap)
{
    // glibc's own allocator may hand the stand-in a block the decoder wrote
    // and freed; the sanitizers' hook fills every fresh one.
    if (!heapfill::Hooked()) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    int decoded = 0;
    for (const Seed& seed : SeedsOf("tiff_fuzz"))
    {
        cFile file;
        file.Copy(seed.Bytes.data(), (int)seed.Bytes.size(), "seed.tif");
        cImage image;
        cCodecTiff real;
        if (!real.Decode(file, &image)) continue;
        decoded++;
        for (ShowsTheHeap::Fault fault : {ShowsTheHeap::InAPixel, ShowsTheHeap::InTheAnswer})
        {
            ShowsTheHeap codec(fault);
            std::string broken =
                Replay([&] { fuzz::CheckTiff(codec, seed.Bytes.data(), seed.Bytes.size()); });
            EXPECT_NE(broken.find("tiff_fuzz.cpp:"), std::string::npos)
                << seed.Path << (fault == ShowsTheHeap::InAPixel ? ", a pixel" : ", the answer")
                << " from the heap: " << (broken.empty() ? "no check tripped" : broken);
        }
    }
    EXPECT_GT(decoded, 0) << "no TIFF seed decodes";
}
} // namespace
