// Hash index over items that live in their owner's array: only item indices
// are stored, per bucket the first item (Heads) and per item the next one in
// its bucket (Links), chains ending in -1. While no arrays are allocated both
// pointers point at the shared read-only sentinel INVALID_INDEX; the accessors
// mask with ActiveMask so they never read past it and refuse writes into it.
#pragma once

namespace quorl
{

class cVec3;

class cHash
{
  public:
    int* Heads;
    int* Links;
    int BucketCount;
    int LinkCapacity;
    int GrowthStep;
    int BucketMask;
    int ActiveMask;

    // Shared -1 that unallocated arrays point at; it lives in read-only memory.
    static const int INVALID_INDEX;

    explicit cHash(int bucketCount = 1024, int linkCapacity = 1024);
    ~cHash();
    cHash(const cHash&) = delete;
    cHash& operator=(const cHash&) = delete;

    // Set-up of a fresh object: counts and masks, no arrays; frees nothing.
    void Init(int bucketCount, int linkCapacity);
    // Frees held arrays, then allocates both filled with -1.
    void Allocate(int bucketCount, int linkCapacity);
    void Free();
    // Grows Links to a multiple of GrowthStep; never shrinks.
    void ResizeIndex(int linkCapacity);
    // Evenness of the chains in percent (100 = even; may fall below 0).
    int CalcSpread() const;

    int GenerateKey(const char* text, bool foldCase) const;
    int GenerateKey(const cVec3& point) const;

    // Checked access: -1 while unallocated or out of range; writes refused then.
    int First(int key) const;
    int Next(int index) const;
    bool SetFirst(int key, int index);
    bool SetNext(int index, int next);

  private:
    void PointAtSentinel();
};

} // namespace quorl
