// Replays every fuzz target's seeds (tests/fuzz/<name>_seeds/) through the
// target's own entry point, compiled in under a name of its own: a check that
// trips fails the target's case with the seed and the check's line. Shows
// that no target is left out, that each measures every decode and judges
// every call it measures, and that the checks catch what they are for: a
// pixel or an answer from memory nobody wrote, a changed pixel, and the cost
// rule's stand-in codecs (pages written past a refusal's ratio, a second
// raster, coefficients past the cap, a pass made only to refuse).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/cFile.h"
#include "io/cCodecBin.h"
#include "io/cCodecBmp.h"
#include "io/cCodecDds.h"
#include "io/cCodecJpeg.h"
#include "io/cCodecPng.h"
#include "io/cCodecTga.h"
#include "io/cCodecTiff.h"
#include "io/cIOZip.h"
#include "io/cImage.h"
#include "tests/fuzz/cFuzzAllowance.h"
#include "tests/fuzz/cFuzzCheck.h"
#include "tests/fuzz/cFuzzCost.h"
#include "tests/fuzz/cFuzzImage.h"
#include "tests/io/cJpegFrameKit.h"
#include "tests/support/cHeapFill.h"
#include "tests/support/cHeapWatch.h"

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
int CheckBmp(cIO::ImageCodec& codec, const uint8_t* data, size_t size);
int CheckTga(cIO::ImageCodec& codec, const uint8_t* data, size_t size);
int CheckPng(cIO::ImageCodec& codec, const uint8_t* data, size_t size);
int CheckJpeg(cIO::ImageCodec& codec, const uint8_t* data, size_t size);
int CheckBin(cIO::ImageCodec& codec, const uint8_t* data, size_t size);
int CheckDds(cIO::ImageCodec& codec, const uint8_t* data, size_t size);
} // namespace fuzz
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

// The targets that read no image file.
bool IsImageTarget(const std::string& name)
{
    return name != "cfont_fuzz" && name != "droptext_fuzz" && name != "strtext_fuzz" && name != "zip_fuzz";
}

// The calls the ZIP target measures for an archive, found by mounting it
// here: the mount, each entry read by its index (the first 256) and the
// first by its name, the extraction, and the raw inflate of the bytes.
int64_t ZipCalls(const std::vector<uint8_t>& bytes)
{
    const std::string path = testing::TempDir() + "/quorl-zip-calls.zip";
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    int64_t calls = 2;
    {
        SourceZip zip(path.c_str(), nullptr);
        if (zip.Valid && zip.Disk.Open(zip.ZipPath.c_str(), cFileDisk::Mode::Read))
        {
            calls += std::min(zip.Files.Count(), 256);
            zip.Disk.Close();
        }
        if (zip.Valid) calls += (zip.Files.Count() > 0) + 1;
    }
    std::filesystem::remove(path);
    return calls;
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
        const int before = fuzz::g_Decoded;
        const std::string name = Of.Name;
        for (const Seed& seed : seeds)
        {
            fprintf(stderr, "replaying %s\n", seed.Path.c_str());
            const int64_t measured = fuzz::g_Measured, judged = fuzz::g_Judged;
            const std::string broken = Replay([&] { Of.Entry(seed.Bytes.data(), seed.Bytes.size()); });
            EXPECT_EQ(broken, "") << seed.Path;
            if (!broken.empty()) continue;
            // Every call measured is judged; an image target measures its
            // decode of every seed, the ZIP target each of its steps.
            EXPECT_EQ(fuzz::g_Judged - judged, fuzz::g_Measured - measured) << seed.Path;
            if (IsImageTarget(name))
            {
                EXPECT_GT(fuzz::g_Measured - measured, 0) << seed.Path;
            }
            if (name == "zip_fuzz")
            {
                EXPECT_EQ(fuzz::g_Measured - measured, ZipCalls(seed.Bytes)) << seed.Path;
            }
        }
        // An image target whose seeds all stop before the codec checks nothing.
        if (IsImageTarget(name))
        {
            EXPECT_GT(fuzz::g_Decoded - before, 0) << "no seed of " << name << " decodes";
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

// A codec that counts its decodes of one input (a round trip's too, where
// the codec writes the same bytes), measured or not.
class Counter : public cIO::ImageCodec
{
  public:
    int Measured = 0, Unmeasured = 0;
};

template <class Codec> class Counts : public Counter
{
  public:
    explicit Counts(const std::vector<uint8_t>& input) : Input(input) {}
    bool Decode(const cFile& file, cImage* image) override
    {
        if (file.GetSize() == (int)Input.size() && memcmp(file.Data.Data(), Input.data(), Input.size()) == 0)
            (fuzz::g_Measuring ? Measured : Unmeasured)++;
        return Real.Decode(file, image);
    }
    bool Encode(const cImage& image, cFile* file) override { return Real.Encode(image, file); }
    int CheckMagic(unsigned magic, const char* extension) override
    {
        return Real.CheckMagic(magic, extension);
    }

  private:
    const std::vector<uint8_t>& Input;
    Codec Real;
};

struct CountedTarget
{
    const char* Name;
    int (*Check)(cIO::ImageCodec&, const uint8_t*, size_t);
    std::unique_ptr<Counter> (*Make)(const std::vector<uint8_t>&);
};

template <class Codec> std::unique_ptr<Counter> MakeCounts(const std::vector<uint8_t>& input)
{
    return std::make_unique<Counts<Codec>>(input);
}

const CountedTarget kCountedTargets[] = {
    {"bin_fuzz", fuzz::CheckBin, MakeCounts<cCodecBin>},
    {"bmp_fuzz", fuzz::CheckBmp, MakeCounts<cCodecBmp>},
    {"dds_fuzz", fuzz::CheckDds, MakeCounts<cCodecDds>},
    {"jpeg_fuzz", fuzz::CheckJpeg, MakeCounts<cCodecJpeg>},
    {"png_fuzz", fuzz::CheckPng, MakeCounts<cCodecPng>},
    {"tga_fuzz", fuzz::CheckTga, MakeCounts<cCodecTga>},
    {"tiff_fuzz", fuzz::CheckTiff, MakeCounts<cCodecTiff>},
};

const CountedTarget* CountedTargetOf(const std::string& name)
{
    for (const CountedTarget& target : kCountedTargets)
        if (name == target.Name) return &target;
    return nullptr;
}

// A stand-in for a real codec: what it does not change it hands to the
// real one.
template <class Codec> class StandIn : public cIO::ImageCodec
{
  public:
    bool Encode(const cImage& image, cFile* file) override { return Real.Encode(image, file); }
    int CheckMagic(unsigned magic, const char* extension) override
    {
        return Real.CheckMagic(magic, extension);
    }

  protected:
    Codec Real;
};

// The TIFF codec with one fault of the kind the target's second decode is
// there to catch: a pixel byte, or the answer, taken from a fresh block that
// nobody wrote (its bytes are the heap fill's).
class ShowsTheHeap : public StandIn<cCodecTiff>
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

  private:
    Fault Where;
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
        // A refusal after a raster past the working space is the cost
        // check's to catch, before these.
        if (cImage::CheckedSize(image.Format, image.Width, image.Height, image.Depth, image.MipMapCount) >
            (int64_t(64) << 20))
            continue;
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

// A codec whose second decode (the round trip's) gives one pixel byte changed.
template <class Codec> class ChangesAPixel : public StandIn<Codec>
{
  public:
    bool Decode(const cFile& file, cImage* image) override
    {
        if (!this->Real.Decode(file, image)) return false;
        if (++Decodes == 2) image->Pixels[0] ^= 0x40;
        return true;
    }
    int Decodes = 0;
};

template <class Real>
void ExpectTheRoundTripSeesAChangedPixel(const char* target,
                                         int (*check)(cIO::ImageCodec&, const uint8_t*, size_t))
{
    int tripped = 0;
    for (const Seed& seed : SeedsOf(target))
    {
        // The TGA target does not compare grey, which comes back as Rgb8.
        cFile file;
        file.Copy(seed.Bytes.data(), (int)seed.Bytes.size(), "seed");
        cImage image;
        if (Real().Decode(file, &image) && image.Format == cFormat::R8) continue;
        ChangesAPixel<Real> codec;
        std::string broken = Replay([&] { check(codec, seed.Bytes.data(), seed.Bytes.size()); });
        if (codec.Decodes < 2) continue; // no round trip for this seed
        tripped++;
        EXPECT_NE(broken.find(std::string(target) + ".cpp:"), std::string::npos)
            << seed.Path << ": a changed pixel, " << (broken.empty() ? "no check tripped" : broken);
    }
    EXPECT_GT(tripped, 0) << "no " << target << " seed reaches the round trip";
}

TEST(FuzzSeedsRoundTrips, SeeACodecThatChangesAPixel)
{
    ExpectTheRoundTripSeesAChangedPixel<cCodecTga>("tga_fuzz", fuzz::CheckTga);
    ExpectTheRoundTripSeesAChangedPixel<cCodecBmp>("bmp_fuzz", fuzz::CheckBmp);
    ExpectTheRoundTripSeesAChangedPixel<cCodecPng>("png_fuzz", fuzz::CheckPng);
}

TEST(FuzzSeedsTga, APictureAbove16MpixelsReachesTheCodec)
{
    // Run-length grey, 4096 x 4097 (past 2^24 pixels): a packet of 128 pixels
    // of one value is two bytes.
    const int width = 4096, height = 4097;
    std::vector<uint8_t> tga = {0,           0,          11,           0,           0, 0, 0, 0, 0, 0, 0, 0,
                                width & 255, width >> 8, height & 255, height >> 8, 8, 0};
    for (int i = 0; i < width / 128 * height; i++)
        tga.insert(tga.end(), {0xFF, (uint8_t)(i % 251)});
    const int before = fuzz::g_Decoded;
    EXPECT_EQ(Replay([&] { QuorlFuzz_tga_fuzz(tga.data(), tga.size()); }), "");
    EXPECT_EQ(fuzz::g_Decoded - before, 1) << "the picture never reached the codec or did not decode";
}

// The BMP codec, with a decode that spends what the rule forbids.
class Spends : public StandIn<cCodecBmp>
{
  public:
    enum Fault
    {
        Nothing,
        ASecondBlock,   // holds 80 MiB beside its answer for a while
        ARefusalsBlock, // holds 80 MiB, then refuses
        Time            // spins 1.5 s of CPU on a small picture
    };
    explicit Spends(Fault fault) : What(fault) {}
    bool Decode(const cFile& file, cImage* image) override
    {
        if (What == ASecondBlock || What == ARefusalsBlock)
        {
            std::vector<unsigned char> block(80 << 20, 1);
            volatile unsigned char seen = block[12345];
            (void)seen;
            if (What == ARefusalsBlock) return false;
        }
        if (What == Time)
        {
            const double until = fuzz::ThreadSeconds() + fuzz::kFloorSeconds + 0.5;
            while (fuzz::ThreadSeconds() < until)
            {
            }
        }
        return Real.Decode(file, image);
    }

  private:
    Fault What;
};

TEST(FuzzSeedsCost, TheCheckCatchesADecodeThatHoldsOrSpendsTooMuch)
{
    std::vector<Seed> seeds = SeedsOf("bmp_fuzz");
    const Seed* small = nullptr;
    for (const Seed& seed : seeds)
        if (seed.Path.find("rgb24") != std::string::npos) small = &seed;
    ASSERT_NE(small, nullptr);
    auto run = [&](Spends::Fault fault)
    {
        Spends codec(fault);
        return Replay([&] { fuzz::CheckBmp(codec, small->Bytes.data(), small->Bytes.size()); });
    };
    EXPECT_EQ(run(Spends::Nothing), "");
    EXPECT_NE(run(Spends::Time).find("cFuzzCost.h:"), std::string::npos) << "1.5 s on a small picture";
    if (!heap::Hooked()) GTEST_SKIP() << "the heap part needs the sanitizers' allocation hooks";
    EXPECT_NE(run(Spends::ASecondBlock).find("cFuzzCost.h:"), std::string::npos)
        << "80 MiB beside the answer";
    EXPECT_NE(run(Spends::ARefusalsBlock).find("cFuzzCost.h:"), std::string::npos) << "80 MiB for a refusal";
}

// A codec of deflate's ratio that takes a block of the cap for any input,
// writes the first bytes of it, and refuses.
class WritesOfItsBlock : public StandIn<cCodecBmp>
{
  public:
    explicit WritesOfItsBlock(int64_t bytes) : Bytes(bytes) {}
    bool Decode(const cFile&, cImage*) override
    {
        unsigned char* block = static_cast<unsigned char*>(calloc((size_t)cImage::MaxBlockBytes, 1));
        if (!block) return false;
        memset(block, 1, (size_t)Bytes);
        free(block);
        return false;
    }

  private:
    int64_t Bytes;
};

TEST(FuzzSeedsCost, ARefusalPaysThePagesItWroteAgainstWhatItsRatioGives)
{
    if (!heap::Hooked()) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    // A refused 1 KB input of a 1032:1 codec: the untouched 2 GiB block is
    // free, its pages written count, up to what a valid 1 KB input gives
    // and the working space.
    const std::vector<uint8_t> input(1024, 0x55);
    const int64_t gives = 1024 * fuzz::kInflateRatio, bound = gives + fuzz::kWorkingFloorBytes;
    auto run = [&](int64_t bytes)
    {
        WritesOfItsBlock codec(bytes);
        cFile file;
        cImage image;
        return Replay(
            [&]
            {
                fuzz::Decode(codec, input.data(), input.size(), "refused", &file, &image,
                             fuzz::Ratio((int64_t)input.size(), fuzz::kInflateRatio));
            });
    };
    EXPECT_EQ(run(0), "") << "an untouched block";
    EXPECT_EQ(run(bound - (1 << 20)), "") << "a MiB below the bound";
    EXPECT_NE(run(bound + (1 << 20)).find("cFuzzCost.h:"), std::string::npos) << "a MiB past the bound";
    EXPECT_NE(run(cImage::MaxBlockBytes).find("cFuzzCost.h:"), std::string::npos)
        << "the whole block written";
}

// Run-length 24-bit TGA of the size, one colour.
std::vector<uint8_t> FlatTga(int width, int height)
{
    std::vector<uint8_t> tga = {0,
                                0,
                                10,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                (uint8_t)width,
                                (uint8_t)(width >> 8),
                                (uint8_t)height,
                                (uint8_t)(height >> 8),
                                24,
                                0};
    for (int64_t left = (int64_t)width * height; left > 0; left -= 128)
        tga.insert(tga.end(), {(uint8_t)(0x80 | (std::min<int64_t>(left, 128) - 1)), 20, 40, 60});
    return tga;
}

// The TGA codec keeping a second copy of its raster beside its answer
// while it decodes.
class CopiesItsRaster : public StandIn<cCodecTga>
{
  public:
    bool Decode(const cFile& file, cImage* image) override
    {
        if (!Real.Decode(file, image)) return false;
        const size_t bytes = (size_t)cImage::CheckedSize(image->Format, image->Width, image->Height, 1, 1);
        unsigned char* copy = static_cast<unsigned char*>(malloc(bytes));
        memcpy(copy, image->Pixels, bytes);
        free(copy);
        return true;
    }
};

TEST(FuzzSeedsCost, TheCheckCatchesASecondCopyOfTheRaster)
{
    if (!heap::Hooked()) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    // 5000 x 5000 Rgb8: 75 MB, past the working space, from 781 KB.
    const std::vector<uint8_t> tga = FlatTga(5000, 5000);
    cCodecTga real;
    CopiesItsRaster copies;
    EXPECT_EQ(Replay([&] { fuzz::CheckTga(real, tga.data(), tga.size()); }), "");
    EXPECT_NE(Replay([&] { fuzz::CheckTga(copies, tga.data(), tga.size()); }).find("cFuzzCost.h:"),
              std::string::npos);
}

// A JPEG codec that answers the picture its frame announces, untouched.
class AnswersItsFrame : public StandIn<cCodecJpeg>
{
  public:
    explicit AnswersItsFrame(int side) : Side(side) {}
    bool Decode(const cFile&, cImage* image) override
    {
        return image->Create(cFormat::Rgb8, Side, Side, 1, 1);
    }

  private:
    int Side;
};

TEST(FuzzSeedsCost, TheCheckCatchesCoefficientsBesideTheRasterPastTheCap)
{
    if (!heap::Hooked()) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    // 16000^2 RGB 4:4:4: a raster of 768 MB and 1.5 GB of coefficients;
    // 12000^2: 432 MB and 864 MB, within the cap together.
    for (int side : {12000, 16000})
    {
        const std::vector<uint8_t> jpeg = codectest::ProgressiveHeader((uint16_t)side, 3);
        AnswersItsFrame codec(side);
        const std::string broken = Replay([&] { fuzz::CheckJpeg(codec, jpeg.data(), jpeg.size()); });
        if (side == 12000)
            EXPECT_EQ(broken, "") << side;
        else
            EXPECT_NE(broken.find("cFuzzCost.h:"), std::string::npos) << side;
    }
}

// A codec that inflates its input, a zlib stream, to its end through a
// window of 64 KiB to learn whether it ends well, and refuses: the pass a
// reader makes only to refuse early.
class InflatesToRefuse : public StandIn<cCodecPng>
{
  public:
    bool Decode(const cFile& file, cImage*) override
    {
        z_stream z = {};
        inflateInit(&z);
        std::vector<unsigned char> window(65536);
        z.next_in = const_cast<unsigned char*>(file.Data.Data());
        z.avail_in = (uInt)file.GetSize();
        int result;
        do
        {
            z.next_out = window.data();
            z.avail_out = (uInt)window.size();
            result = inflate(&z, Z_NO_FLUSH);
        } while (result == Z_OK);
        inflateEnd(&z);
        return false;
    }
};

TEST(FuzzSeedsCost, TheCheckCatchesAnInflatePassMadeOnlyToRefuse)
{
    // 1 GiB of zeros deflated to 1 MB: the pass takes seconds, the bound
    // for a refusal that wrote nothing is passes over its 1 MB.
    std::vector<uint8_t> stream(compressBound(1 << 20) + (4 << 20));
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE); // runs are all there is, and quick to find
    const std::vector<unsigned char> zeros(1 << 20, 0);
    z.next_out = stream.data();
    z.avail_out = (uInt)stream.size();
    for (int i = 0; i < 1024; i++)
    {
        z.next_in = const_cast<unsigned char*>(zeros.data());
        z.avail_in = (uInt)zeros.size();
        deflate(&z, i == 1023 ? Z_FINISH : Z_NO_FLUSH);
    }
    stream.resize(z.total_out);
    deflateEnd(&z);
    InflatesToRefuse codec;
    cFile file;
    cImage image;
    EXPECT_NE(Replay(
                  [&]
                  {
                      fuzz::Decode(codec, stream.data(), stream.size(), "refused", &file, &image,
                                   fuzz::Ratio((int64_t)stream.size(), fuzz::kInflateRatio));
                  })
                  .find("cFuzzCost.h:"),
              std::string::npos);
}

TEST(FuzzSeedsReplay, LeavesNoTargetOut)
{
    // Every *_fuzz.cpp of the folder is replayed, and every image target
    // is also run with a codec that counts its decodes (below).
    std::vector<std::string> replayed;
    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); i++)
        if (std::string(tests.GetTestSuite(i)->name()) == "FuzzSeedsKeepTheChecks")
            for (int k = 0; k < tests.GetTestSuite(i)->total_test_count(); k++)
                replayed.push_back(tests.GetTestSuite(i)->GetTestInfo(k)->name());
    int targets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUORL_FUZZ_DIR))
    {
        const std::string file = entry.path().filename().string();
        if (file.size() < 9 || file.compare(file.size() - 9, 9, "_fuzz.cpp") != 0) continue;
        targets++;
        const std::string name = file.substr(0, file.size() - 9);
        EXPECT_NE(std::find(replayed.begin(), replayed.end(), name), replayed.end())
            << name << " is not replayed";
        if (IsImageTarget(name + "_fuzz"))
        {
            EXPECT_NE(CountedTargetOf(name + "_fuzz"), nullptr)
                << name << " is not run with a counting codec";
        }
    }
    EXPECT_GT(targets, 0);
}

TEST(FuzzSeedsReplay, EveryImageTargetMeasuresEachDecodeOfItsInput)
{
    for (const CountedTarget& target : kCountedTargets)
    {
        int seeds = 0;
        for (const Seed& seed : SeedsOf(target.Name))
        {
            if (seed.Bytes.empty() || seed.Bytes.size() > fuzz::MaxInput) continue;
            std::unique_ptr<Counter> codec = target.Make(seed.Bytes);
            EXPECT_EQ(Replay([&] { target.Check(*codec, seed.Bytes.data(), seed.Bytes.size()); }), "")
                << seed.Path;
            EXPECT_GT(codec->Measured, 0) << seed.Path << ": no decode of the input measured";
            EXPECT_EQ(codec->Unmeasured, 0) << seed.Path << ": a decode of the input not measured";
            seeds++;
        }
        EXPECT_GT(seeds, 0) << target.Name;
    }
}
} // namespace
