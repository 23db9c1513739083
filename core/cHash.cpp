// Hash index arrays, growth, spread measure and key generation. Arrays come
// from nothrow allocation: a failed allocation leaves the index unallocated.
// Keys are computed in unsigned 32-bit arithmetic so overflow wraps defined.
#include "core/cHash.h"
#include "core/cVec3.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace quorl
{

// Defined here once. Unallocated indexes point both Heads and Links at it, and ActiveMask 0 keeps
// every write away from it.
const int cHash::INVALID_INDEX = -1;

namespace
{

int* NewFilled(int count)
{
    // At least one int is allocated even for a count of 0. Filling every byte with 0xFF makes each
    // int -1, the empty-chain marker.
    int* p = new (std::nothrow) int[count > 0 ? count : 1];
    if (p) memset(p, 0xFF, sizeof(int) * (count > 0 ? count : 1));
    return p;
}

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
int32_t SaturatingTrunc(float v)
{
    // v == v is false only for NaN.
    if (!(v == v)) return 0;
    // 2147483648.0f is exactly 2^31, so every float below it and above -2^31 converts to int32_t
    // without overflow.
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return (int32_t)v;
}

} // namespace

cHash::cHash(int bucketCount, int linkCapacity)
{
    Init(bucketCount, linkCapacity);
}

cHash::~cHash()
{
    Free();
}

void cHash::PointAtSentinel()
{
    // The const_cast only makes the pointer types match; ActiveMask 0 makes Free skip delete[] and
    // makes the accessors refuse writes.
    Heads = const_cast<int*>(&INVALID_INDEX);
    Links = const_cast<int*>(&INVALID_INDEX);
    ActiveMask = 0;
}

void cHash::Init(int bucketCount, int linkCapacity)
{
    assert(bucketCount >= 0 && linkCapacity >= 0);
    BucketCount = bucketCount;
    LinkCapacity = linkCapacity;
    GrowthStep = 1024;
    // Masking acts as a modulo only for a power-of-two count: 1024 gives mask 1023, so key 1500
    // lands in bucket 476.
    BucketMask = bucketCount - 1;
    PointAtSentinel();
}

void cHash::Allocate(int bucketCount, int linkCapacity)
{
    assert(bucketCount >= 0 && linkCapacity >= 0);
    if (bucketCount < 0) bucketCount = 0;
    if (linkCapacity < 0) linkCapacity = 0;
    Free();
    BucketCount = bucketCount;
    LinkCapacity = linkCapacity;
    BucketMask = bucketCount - 1;
    int* heads = NewFilled(bucketCount);
    int* links = NewFilled(linkCapacity);
    // If either allocation fails, both are released and the object stays at the sentinel with
    // ActiveMask 0, although the counts already hold the new sizes.
    if (!heads || !links)
    {
        delete[] heads;
        delete[] links;
        return;
    }
    Heads = heads;
    Links = links;
    ActiveMask = -1;
}

void cHash::Free()
{
    if (ActiveMask != 0)
    {
        delete[] Heads;
        delete[] Links;
    }
    PointAtSentinel();
}

void cHash::ResizeIndex(int linkCapacity)
{
    if (LinkCapacity >= linkCapacity) return;
    int64_t step = GrowthStep > 0 ? GrowthStep : 1;
    // Example: capacity 1024, a request of 1500 and step 1024 round up to 2048; if rounding would
    // pass INT32_MAX, the exact request is used. While unallocated only LinkCapacity changes, and
    // a failed allocation changes nothing.
    int64_t rounded = ((int64_t)linkCapacity + step - 1) / step * step;
    int capacity = rounded > INT32_MAX ? linkCapacity : (int)rounded;
    if (ActiveMask != 0)
    {
        int* links = NewFilled(capacity);
        if (!links) return;
        if (LinkCapacity > 0) memcpy(links, Links, sizeof(int) * (size_t)LinkCapacity);
        delete[] Links;
        Links = links;
    }
    LinkCapacity = capacity;
}

int cHash::CalcSpread() const
{
    if (ActiveMask == 0 || BucketCount <= 0) return 100;
    // A chain longer than the link array would be a cycle in the user's links.
    int64_t total = 0;
    for (int b = 0; b < BucketCount; b++)
    {
        int steps = 0;
        // Capping the steps at LinkCapacity + 1 ends the walk on a cyclic chain, and an index
        // outside the link array ends it too.
        for (int i = Heads[b]; i >= 0 && i < LinkCapacity && steps <= LinkCapacity; i = Links[i])
            steps++;
        total += steps;
    }
    if (total <= 1) return 100;
    int64_t average = total / BucketCount;
    int64_t error = 0;
    for (int b = 0; b < BucketCount; b++)
    {
        int64_t length = 0;
        for (int i = Heads[b]; i >= 0 && i < LinkCapacity && length <= LinkCapacity; i = Links[i])
            length++;
        int64_t diff = length > average ? length - average : average - length;
        if (diff > 1) error += diff - 1;
    }
    // Example: four buckets with chains 3, 1, 0 and 0 give a total of 4 and an average of 1. Only
    // the first chain differs by more than one, adding 1 to error, so the result is 100 - 100 / 4
    // = 75.
    return (int)(100 - error * 100 / total);
}

int cHash::GenerateKey(const char* text, bool foldCase) const
{
    if (!text) return 0;
    uint32_t sum = 0;
    for (uint32_t position = 1; text[position - 1]; position++)
    {
        int c = (signed char)text[position - 1];
        if (foldCase && c >= 'A' && c <= 'Z') c += 'a' - 'A';
        // Character k, counting from 1, is weighted 118 + k, and sum wraps modulo 2^32. Example:
        // "ab" gives 97 * 119 + 98 * 120 = 23303, and mask 1023 leaves 775. Bytes above 127 count
        // as negative through the signed char cast, and folding changes only A to Z.
        sum += (uint32_t)c * (118u + position);
    }
    return (int)sum & BucketMask;
}

int cHash::GenerateKey(const cVec3& point) const
{
    // Each coordinate is truncated toward zero before summing: (1.9, 2.2, -0.5) gives 1 + 2 + 0 =
    // 3, so points with equal truncated sums share a bucket.
    uint32_t sum = (uint32_t)SaturatingTrunc(point.x) + (uint32_t)SaturatingTrunc(point.y) +
                   (uint32_t)SaturatingTrunc(point.z);
    return (int)sum & BucketMask;
}

int cHash::First(int key) const
{
    if (ActiveMask == 0 || BucketCount <= 0) return -1;
    // The key is masked, so any int, negative ones included, selects a bucket.
    return Heads[key & BucketMask];
}

int cHash::Next(int index) const
{
    if (ActiveMask == 0 || index < 0 || index >= LinkCapacity) return -1;
    return Links[index];
}

bool cHash::SetFirst(int key, int index)
{
    if (ActiveMask == 0 || BucketCount <= 0) return false;
    // The index itself is not checked; storing -1 empties the bucket.
    Heads[key & BucketMask] = index;
    return true;
}

bool cHash::SetNext(int index, int next)
{
    if (ActiveMask == 0 || index < 0 || index >= LinkCapacity) return false;
    Links[index] = next;
    return true;
}

} // namespace quorl
