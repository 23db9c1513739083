// cList: growth, the three element kinds, insertion order and aliasing, count
// and copy rules, removal, and the Shell sort (order and gap sequence).
// An instance-counting element shows that owner slots up to the capacity are
// built and destroyed.
#include "core/cList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <random>
#include <vector>

using namespace quorl;

namespace
{

// Owner-kind element that counts live instances.
struct Counted
{
    static int Live;
    int Value = 0;
    Counted() { Live++; }
    Counted(int v) : Value(v) { Live++; }
    Counted(const Counted& o) : Value(o.Value) { Live++; }
    Counted& operator=(const Counted& o)
    {
        Value = o.Value;
        return *this;
    }
    ~Counted() { Live--; }
};
int Counted::Live = 0;

// Value-with-default kind, like cVec's UNDEFINED marker.
struct Marked
{
    float X;
    Marked() : X(FLT_MAX) {}
    explicit Marked(float x) : X(x) {}
};

struct Record
{
    int A;
    short B;
};

} // namespace

static_assert(cList_Kind<int>::Plain && cList_Kind<Record>::Plain && cList_Kind<char*>::Plain, "plain kinds");
static_assert(cList_Kind<Marked>::Default && !cList_Kind<Marked>::Plain, "default kind");
static_assert(cList_Kind<Counted>::Owner, "owner kind");

TEST(cList, GrowthRuns8_13_20_31_47)
{
    cList<int> list;
    std::vector<int> seen;
    for (int i = 0; i < 47; i++)
    {
        EXPECT_EQ(list.Add(i, 1), i);
        if (seen.empty() || seen.back() != list.Capacity()) seen.push_back(list.Capacity());
    }
    EXPECT_EQ(seen, (std::vector<int>{8, 13, 20, 31, 47}));
    for (int i = 0; i < 47; i++)
        EXPECT_EQ(list[i], i);
}

TEST(cList, AddCountsAndAnswers)
{
    cList<int> list;
    EXPECT_EQ(list.Add(5, 0), -1);
    EXPECT_EQ(list.Container, nullptr);
    EXPECT_EQ(list.Count(), 0);

    EXPECT_EQ(list.Add(7, 20), 19);
    EXPECT_EQ(list.Capacity(), 20);
    EXPECT_EQ(list.Count(), 20);
    EXPECT_EQ(list[19], 7);
    // With a block, n <= 0 adds nothing and answers count - 1.
    EXPECT_EQ(list.Add(1, 0), 19);
    EXPECT_EQ(list.Add(1, -3), 19);
}

TEST(cList, AddOfOwnElementFromFullList)
{
    cList<int> ints;
    for (int i = 0; i < 8; i++)
        ints.Add(100 + i);
    ASSERT_EQ(ints.Count(), ints.Capacity());
    ints.Add(ints[0]);
    EXPECT_EQ(ints[8], 100);

    cList<Counted> owners;
    for (int i = 0; i < 8; i++)
        owners.Add(Counted(i + 1));
    owners.Add(owners[3], 3);
    ASSERT_EQ(owners.Count(), 11);
    for (int i = 8; i < 11; i++)
        EXPECT_EQ(owners[i].Value, 4);
}

TEST(cList, InsertOrder)
{
    cList<char> list;
    list.Add('a');
    list.Add('b');
    list.Insert(0, 'x', 2);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(std::string(list.Data(), 4), "xxab");
    list.Insert(4, 'z');
    list.Insert(2, 'm');
    EXPECT_EQ(std::string(list.Data(), 6), "xxmabz");

    const char more[] = "123";
    list.InsertRange(1, more, 3);
    EXPECT_EQ(std::string(list.Data(), 9), "x123xmabz");

    cList<char> empty;
    empty.Insert(0, 'q', 0);
    EXPECT_EQ(empty.Container, nullptr);
    empty.InsertRange(0, more, 2);
    EXPECT_EQ(std::string(empty.Data(), 2), "12");
}

// The item or range refers into the list at or after pos, with and without
// growth; the result must equal inserting a separate copy.
TEST(cList, InsertOfOwnElementsIsAliasSafe)
{
    struct Case
    {
        int reserve, pos, from, n;
    };
    const Case cases[] = {{16, 0, 2, 1}, {16, 1, 3, 2}, {5, 0, 4, 3}, {5, 2, 2, 2}};
    for (const Case& c : cases)
    {
        cList<int> list;
        list.Resize(c.reserve, false);
        for (int i = 0; i < 5; i++)
            list.Add(10 * i);
        std::vector<int> model(list.Data(), list.Data() + 5);
        std::vector<int> item(c.n, model[c.from]);
        model.insert(model.begin() + c.pos, item.begin(), item.end());
        list.Insert(c.pos, list[c.from], c.n);
        EXPECT_EQ(std::vector<int>(list.Data(), list.Data() + list.Count()), model)
            << "Insert reserve " << c.reserve << " pos " << c.pos;

        cList<Counted> owners;
        owners.Resize(c.reserve, false);
        std::vector<int> omodel;
        for (int i = 0; i < 5; i++)
        {
            owners.Add(Counted(10 * i));
            omodel.push_back(10 * i);
        }
        std::vector<int> range(omodel.begin() + c.from, omodel.begin() + std::min(5, c.from + c.n));
        omodel.insert(omodel.begin() + c.pos, range.begin(), range.end());
        owners.InsertRange(c.pos, &owners[c.from], static_cast<int>(range.size()));
        std::vector<int> got;
        for (int i = 0; i < owners.Count(); i++)
            got.push_back(owners[i].Value);
        EXPECT_EQ(got, omodel) << "InsertRange reserve " << c.reserve << " pos " << c.pos;
    }
}

TEST(cList, SetCountRules)
{
    cList<int> list;
    list.SetCount(5);
    EXPECT_EQ(list.Capacity(), 8);
    EXPECT_EQ(list.Count(), 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(list[i], 0);

    // Lowering then raising the count zero-fills the plain slots again.
    for (int i = 0; i < 5; i++)
        list[i] = 9;
    list.SetCount(1);
    list.SetCount(4);
    EXPECT_EQ(list[0], 9);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(list[i], 0);

    cList<int> filled;
    filled.Add(1);
    filled.SetCount(3, 42);
    EXPECT_EQ(filled.Count(), 3);
    EXPECT_EQ(filled[1], 42);
    EXPECT_EQ(filled[2], 42);
    filled.SetCount(1, 7);
    EXPECT_EQ(filled.Count(), 1);
    EXPECT_EQ(filled[1], 42); // the slot keeps its value; only the count fell

    cList<int> none;
    none.SetCount(0, 3);
    EXPECT_EQ(none.Container, nullptr);
    none.SetCount(0);
    EXPECT_EQ(none.Container, nullptr);

    // Growth from a full list: n + capacity / 2.
    cList<int> full;
    full.SetCount(8);
    full.SetCount(9);
    EXPECT_EQ(full.Capacity(), 13);

    // The fill value may be an element of the list itself, across growth.
    cList<Counted> owners;
    for (int i = 0; i < 8; i++)
        owners.Add(Counted(i));
    owners.SetCount(12, owners[5]);
    for (int i = 8; i < 12; i++)
        EXPECT_EQ(owners[i].Value, 5);
}

TEST(cList, CopyRules)
{
    cList<int> source;
    for (int i = 0; i < 4; i++)
        source.Add(i);

    cList<int> blockless;
    cList<int> dest;
    dest.Copy(source);
    EXPECT_EQ(dest.Count(), 4);
    EXPECT_EQ(dest.Capacity(), 8);
    dest.Copy(blockless);
    EXPECT_EQ(dest.Count(), 0);
    EXPECT_EQ(dest.Capacity(), 8);
    cList<int> still;
    still.Copy(blockless);
    EXPECT_EQ(still.Container, nullptr);

    // Never shrinks; grows to m + capacity / 2.
    cList<int> big;
    big.Resize(30, false);
    big.Copy(source);
    EXPECT_EQ(big.Capacity(), 30);
    cList<int> many;
    for (int i = 0; i < 20; i++)
        many.Add(i);
    cList<int> small;
    small.Add(-1);
    small.Copy(many);
    EXPECT_EQ(small.Capacity(), 24);
    EXPECT_EQ(small.Count(), 20);
    EXPECT_EQ(small[19], 19);

    // Copy construction and assignment are deep.
    cList<int> a(source);
    a[0] = 99;
    EXPECT_EQ(source[0], 0);
    cList<int> b;
    b = source;
    b[1] = 98;
    EXPECT_EQ(source[1], 1);
    cList<int>& same = b;
    b = same; // self-assignment
    EXPECT_EQ(b[1], 98);
}

TEST(cList, ResizeZeroAndSame)
{
    cList<int> list;
    EXPECT_EQ(list.Resize(0, true), nullptr);
    for (int i = 0; i < 3; i++)
        list.Add(i);
    auto* before = list.Container;
    EXPECT_EQ(list.Resize(8, true), nullptr);
    EXPECT_EQ(list.Container, before);

    // Shrinking keeps as many elements as fit; keepOld hands the old block over.
    for (int i = 3; i < 8; i++)
        list.Add(i);
    auto* old = list.Resize(4, true);
    ASSERT_EQ(old, before);
    EXPECT_EQ(old->Count, 8);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3], 3);
    cList_Container<int>::Free(old);

    list.Resize(0, false);
    EXPECT_EQ(list.Container, nullptr);
    EXPECT_EQ(list.Count(), 0);
}

TEST(cList, RemoveShiftsAndKeepsVacatedSlots)
{
    cList<Counted> list;
    for (int i = 0; i < 6; i++)
        list.Add(Counted(i));
    list.Remove(1, 2);
    ASSERT_EQ(list.Count(), 4);
    const int expect[] = {0, 3, 4, 5};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(list[i].Value, expect[i]);
    EXPECT_EQ(list[4].Value, 4); // vacated slots keep their old contents
    EXPECT_EQ(list[5].Value, 5);
    list.Remove(3, 10); // only as many as there are from that index on
    EXPECT_EQ(list.Count(), 3);
    list.Remove(0);
    EXPECT_EQ(list[0].Value, 3);
}

TEST(cList, OwnerSlotsBuiltAndDestroyedUpToCapacity)
{
    ASSERT_EQ(Counted::Live, 0);
    {
        cList<Counted> list;
        list.Add(Counted(1));
        EXPECT_EQ(Counted::Live, 8); // every slot of the block is an object
        for (int i = 0; i < 8; i++)
            list.Add(Counted(i));
        EXPECT_EQ(Counted::Live, 13); // grown block only; the old one is gone
        list.SetCount(0);
        EXPECT_EQ(Counted::Live, 13);
        cList<Counted> copy(list);
        list.Resize(0, false);
        EXPECT_EQ(Counted::Live, 0);
    }
    EXPECT_EQ(Counted::Live, 0);
}

TEST(cList, DefaultKindSlotsHoldTheirDefault)
{
    cList<Marked> list;
    list.Add(Marked(1.0f));
    ASSERT_EQ(list.Capacity(), 8);
    EXPECT_EQ(list[0].X, 1.0f);
    for (int i = 1; i < 8; i++)
        EXPECT_EQ(list[i].X, FLT_MAX);
}

TEST(cList, SortMatchesStdSort)
{
    struct Ascending : cList<int>::CompareFunctor
    {
        bool operator()(const int& a, const int& b) const override { return !(a < b); }
    };
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 5, 10, 17, 100, 1000})
    {
        cList<int> list;
        std::vector<int> model;
        for (int i = 0; i < n; i++)
        {
            int v = static_cast<int>(rng() % 50) - 25;
            list.Add(v);
            model.push_back(v);
        }
        cList<int> byFunction(list);
        list.Sort(0, n, Ascending());
        byFunction.Sort(0, n, [](const int* a, const int* b) { return *a - *b; });
        std::sort(model.begin(), model.end());
        EXPECT_EQ(std::vector<int>(list.Data(), list.Data() + n), model) << n;
        EXPECT_EQ(std::vector<int>(byFunction.Data(), byFunction.Data() + n), model) << n;
    }

    // A sub-range leaves the rest alone.
    cList<int> part;
    for (int v : {9, 5, 4, 3, 0})
        part.Add(v);
    part.Sort(1, 3, Ascending());
    EXPECT_EQ(std::vector<int>(part.Data(), part.Data() + 5), (std::vector<int>{9, 3, 4, 5, 0}));
}

// Both forms run the same algorithm: on equal keys (the sort is not stable)
// they still leave the same order, and owner elements are neither lost nor leaked.
TEST(cList, SortFormsAgreeOnTiesAndOwners)
{
    struct ByKey : cList<Counted>::CompareFunctor
    {
        bool operator()(const Counted& a, const Counted& b) const override
        {
            return !(a.Value / 10 < b.Value / 10);
        }
    };
    std::mt19937 rng(11);
    {
        cList<Counted> list;
        for (int i = 0; i < 200; i++)
            list.Add(Counted(static_cast<int>(rng() % 8) * 10 + i % 10));
        cList<Counted> byFunction(list);
        const int live = Counted::Live;
        list.Sort(0, 200, ByKey());
        byFunction.Sort(0, 200,
                        [](const Counted* a, const Counted* b) { return a->Value / 10 - b->Value / 10; });
        EXPECT_EQ(Counted::Live, live);
        std::vector<int> keys;
        for (int i = 0; i < 200; i++)
        {
            keys.push_back(list[i].Value / 10);
            EXPECT_EQ(list[i].Value, byFunction[i].Value) << i;
        }
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    }
    EXPECT_EQ(Counted::Live, 0);
}

TEST(cList, SortGapSequence)
{
    // Records the gap of each comparison: the distance between the temporary's
    // source and the element it is compared with is the pass's gap when nothing moves.
    struct Recorder : cList<int>::CompareFunctor
    {
        mutable std::vector<int>* Calls;
        bool operator()(const int& a, const int& b) const override
        {
            Calls->push_back(a - b);
            return true; // everything already in order: one comparison per i
        }
    };
    struct Case
    {
        int n;
        std::vector<int> gaps;
    };
    const Case cases[] = {{10, {5, 2, 1}}, {5, {2, 1}}, {3, {1}}, {1, {}}, {7, {3, 1}}};
    for (const Case& c : cases)
    {
        cList<int> list;
        for (int i = 0; i < c.n; i++)
            list.Add(i);
        std::vector<int> calls;
        Recorder r;
        r.Calls = &calls;
        list.Sort(0, c.n, r);
        std::vector<int> expect;
        for (int gap : c.gaps)
            for (int i = gap; i < c.n; i++)
                expect.push_back(gap);
        EXPECT_EQ(calls, expect) << c.n;
    }
}

TEST(cList, HugeGrowthIsRefused)
{
    cList<char> list;
    list.Add('a');
    // Needed counts past INT_MAX cannot be held: nothing changes.
    EXPECT_EQ(list.Add('b', INT_MAX), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Capacity(), 8);
    list.Insert(0, 'c', INT_MAX);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], 'a');
}
