// cList: the growable array. The whole list is one pointer to a heap block
// holding count, capacity and the elements; a null block is the empty list.
// Capacity grows to max(8, needed + capacity / 2); sizes past INT_MAX are
// refused and leave the list unchanged. Positions of inserts and removals
// out of range: debug builds assert, release builds clamp or ignore them;
// element indexes are checked by debug asserts only.
// The blocks come from the plain heap, never from the pools: the pools keep
// their free lists in cLists.
#pragma once

#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace quorl
{

// How a list prepares, copies and releases the slots of one element type.
//   plain:   bytes copied, slots left as raw memory;
//   default: trivially copyable but with its own default (cVec's UNDEFINED
//            marker), every slot of a new block is default-constructed;
//   owner:   strings, lists and records holding them: every slot of a block
//            is zero-filled and constructed, copied by assignment, and every
//            slot up to the capacity is destroyed with the block.
template <class T> struct cList_Kind
{
    static constexpr bool Plain =
        std::is_trivially_copyable<T>::value && std::is_trivially_default_constructible<T>::value;
    static constexpr bool Default =
        std::is_trivially_copyable<T>::value && !std::is_trivially_default_constructible<T>::value;
    static constexpr bool Owner = !std::is_trivially_copyable<T>::value;
};

// One heap block: count, capacity, then the slots.
template <class T> struct cList_Container
{
    int Count;
    int Capacity;

    static constexpr size_t Align = alignof(T) > alignof(int) ? alignof(T) : alignof(int);
    static constexpr size_t Offset = (sizeof(int) * 2 + Align - 1) / Align * Align;

    T* Elements() { return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(this) + Offset); }
    const T* Elements() const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(this) + Offset);
    }

    // A block for `capacity` slots, prepared as the element kind demands; the
    // caller sets Count and Capacity. Null when the heap refuses.
    static cList_Container* New(int capacity)
    {
        if (capacity <= 0) return nullptr;
        size_t bytes = Offset + sizeof(T) * static_cast<size_t>(capacity);
        void* raw = ::operator new(bytes, std::align_val_t(Align), std::nothrow);
        if (!raw) return nullptr;
        cList_Container* block = static_cast<cList_Container*>(raw);
        block->Count = 0;
        block->Capacity = capacity;
        T* e = block->Elements();
        if (cList_Kind<T>::Owner)
        {
            memset(static_cast<void*>(e), 0, sizeof(T) * static_cast<size_t>(capacity));
            for (int i = 0; i < capacity; i++)
                new (e + i) T();
        }
        else if (cList_Kind<T>::Default)
        {
            for (int i = 0; i < capacity; i++)
                new (e + i) T();
        }
        return block;
    }

    // Assigns this block's first n elements to the destination's slots.
    void Copy(cList_Container* destination, int n) const
    {
        const T* from = Elements();
        T* to = destination->Elements();
        if (cList_Kind<T>::Plain)
        {
            if (n > 0) memcpy(static_cast<void*>(to), from, sizeof(T) * static_cast<size_t>(n));
        }
        else
        {
            for (int i = 0; i < n; i++)
                to[i] = from[i];
        }
    }

    // Destroys every slot up to the capacity (owner kinds only).
    void DestroyElements()
    {
        if (!cList_Kind<T>::Owner) return;
        T* e = Elements();
        for (int i = 0; i < Capacity; i++)
            e[i].~T();
    }

    // Destroys the slots and gives the block back to the heap; null is ignored.
    static void Free(cList_Container* block)
    {
        if (!block) return;
        block->DestroyElements();
        ::operator delete(static_cast<void*>(block), std::align_val_t(Align));
    }
};

template <class T, class C = cList_Container<T>> class cList
{
  public:
    C* Container = nullptr;

    // Ordering object for Sort: answers true when a may stay after b, that is
    // when (b, a) is already in order. For ascending order answer !(a < b).
    class CompareFunctor
    {
      public:
        virtual ~CompareFunctor() {}
        virtual bool operator()(const T& a, const T& b) const = 0;
    };

    cList() = default;
    cList(const cList& other) { Copy(other); }
    cList& operator=(const cList& other)
    {
        Copy(other);
        return *this;
    }
    ~cList()
    {
        C::Free(Container);
        Container = nullptr;
    }

    int Count() const { return Container ? Container->Count : 0; }
    int Capacity() const { return Container ? Container->Capacity : 0; }
    T& operator[](int i)
    {
        assert(Container && i >= 0 && i < Container->Capacity);
        return Container->Elements()[i];
    }
    const T& operator[](int i) const
    {
        assert(Container && i >= 0 && i < Container->Capacity);
        return Container->Elements()[i];
    }
    // First slot, or null for a list without a block.
    T* Data() { return Container ? Container->Elements() : nullptr; }
    const T* Data() const { return Container ? Container->Elements() : nullptr; }

    // Count 0; the block and the owner slots (with their buffers) stay.
    void Clear()
    {
        if (Container) Container->Count = 0;
    }

    // Removes n elements at index: later ones move down, vacated owner slots
    // keep their old contents.
    void Remove(int index, int n = 1)
    {
        if (!Container || n <= 0) return;
        int count = Container->Count;
        assert(index >= 0 && index <= count);
        if (index < 0 || index >= count) return;
        if (n > count - index) n = count - index;
        T* e = Container->Elements();
        if (cList_Kind<T>::Plain)
            memmove(static_cast<void*>(e + index), e + index + n,
                    sizeof(T) * static_cast<size_t>(count - index - n));
        else
            for (int i = index + n; i < count; i++)
                e[i - n] = e[i];
        Container->Count = count - n;
    }

    // Appends n copies of item; answers the index of the last element, or -1
    // while the list has no block. item may be an element of this list.
    int Add(const T& item, int n = 1)
    {
        if (n == 1 && Container && Container->Count < Container->Capacity)
        {
            Container->Elements()[Container->Count] = item; // the common case: no growth
            return Container->Count++;
        }
        if (n < 1) return Container ? Container->Count - 1 : -1;
        int count = Count();
        int64_t needed = static_cast<int64_t>(count) + n;
        C* old = nullptr;
        if (needed > Capacity())
        {
            if (!Grow(needed, &old)) return Container ? Container->Count - 1 : -1;
        }
        T* e = Container->Elements();
        for (int i = 0; i < n; i++)
            e[count + i] = item;
        Container->Count = count + n;
        C::Free(old);
        return Container->Count - 1;
    }

    // Inserts n copies of item before element pos (0..count).
    void Insert(int pos, const T& item, int n = 1)
    {
        if (n < 1) return;
        if (Holds(&item))
        {
            T copy = item; // the move-up would overwrite what item refers to
            InsertCopies(pos, copy, n);
            return;
        }
        InsertCopies(pos, item, n);
    }

    // Inserts the n elements of an array before element pos (0..count).
    void InsertRange(int pos, const T* items, int n)
    {
        if (n < 1 || !items) return;
        if (Holds(items) || Holds(items + n - 1))
        {
            cList copy; // items inside this list: take them out before moving
            copy.InsertRange(0, items, n);
            if (copy.Count() != n) return;
            InsertRange(pos, copy.Data(), n);
            return;
        }
        C* old = nullptr;
        if (!MakeRoom(pos, n, &old)) return;
        T* e = Container->Elements();
        for (int i = 0; i < n; i++)
            e[pos + i] = items[i];
        Container->Count += n;
        C::Free(old);
    }

    // Sets the capacity. capacity <= 0 releases the block. With keepOld the
    // old block goes to the caller (still holding its elements), who frees it
    // with C::Free; otherwise it is released here. Null when nothing is handed.
    C* Resize(int capacity, bool keepOld)
    {
        if (capacity <= 0)
        {
            C::Free(Container);
            Container = nullptr;
            return nullptr;
        }
        if (capacity == Capacity()) return nullptr;
        C* block = C::New(capacity);
        if (!block) return nullptr;
        C* old = Container;
        if (old)
        {
            int keep = old->Count < capacity ? old->Count : capacity;
            old->Copy(block, keep);
            block->Count = keep;
        }
        Container = block;
        if (keepOld) return old;
        C::Free(old);
        return nullptr;
    }

    // Makes the count n, growing when needed; new plain slots read as zero
    // bytes, owner slots hold whatever they held.
    void SetCount(int n)
    {
        if (n < 0) n = 0;
        int old = Count();
        if (Capacity() < n && !GrowForCount(n)) return;
        if (!Container) return;
        if (cList_Kind<T>::Plain && n > old)
            memset(static_cast<void*>(Container->Elements() + old), 0,
                   sizeof(T) * static_cast<size_t>(n - old));
        Container->Count = n;
    }

    // The same, writing fill into every element past the old count.
    void SetCount(int n, const T& fill)
    {
        if (n < 0) n = 0;
        if (!Container && n <= 0) return;
        int old = Count();
        if (n > old && Holds(&fill))
        {
            T copy = fill; // growth would release what fill refers to
            SetCount(n, copy);
            return;
        }
        if (Capacity() < n && !GrowForCount(n)) return;
        T* e = Container->Elements();
        for (int i = old; i < n; i++)
            e[i] = fill;
        Container->Count = n;
    }

    // The list becomes a copy of other; the capacity never shrinks.
    void Copy(const cList& other)
    {
        if (&other == this) return;
        if (!other.Container)
        {
            if (Container) Container->Count = 0;
            return;
        }
        int m = other.Container->Count;
        if (!Container)
        {
            if (m <= 0) return;
            Container = C::New(GrowthFor(m));
            if (!Container) return;
        }
        else if (Container->Capacity < m)
        {
            Resize(GrowthFor(m), false);
            if (Container->Capacity < m) return;
        }
        other.Container->Copy(Container, m);
        Container->Count = m;
    }

    // Shell sort with halving gaps over elements start .. start + count - 1.
    void Sort(int start, int count, const CompareFunctor& cmp)
    {
        ShellSort(start, count, [&cmp](const T& a, const T& b) { return cmp(a, b); });
    }

    // The same with a C comparison: a negative answer puts the first before the second.
    void Sort(int start, int count, int (*cmp)(const T*, const T*))
    {
        ShellSort(start, count, [cmp](const T& a, const T& b) { return cmp(&a, &b) >= 0; });
    }

  private:
    // Gaps count / 2, count / 4, ..., 1, stopping after the pass whose previous
    // gap was 3 or less; stays(a, b) answers whether a may stay after b. Not stable.
    template <class Stays> void ShellSort(int start, int count, const Stays& stays)
    {
        T temp{};
        if (count < 2) return;
        T* e = Container->Elements() + start;
        int gap = count, previous;
        do
        {
            previous = gap;
            gap /= 2;
            for (int i = gap; i < count; i++)
            {
                temp = e[i];
                int j = i - gap;
                while (j >= 0 && !stays(temp, e[j]))
                {
                    e[j + gap] = e[j];
                    j -= gap;
                }
                e[j + gap] = temp;
            }
        } while (previous > 3);
    }

    // Whether p points at a slot of this list's block.
    bool Holds(const T* p) const
    {
        if (!Container) return false;
        const T* e = Container->Elements();
        return p >= e && p < e + Container->Capacity;
    }

    // The growth rule, the one place it is written: max(8, needed + capacity / 2)
    // (a list without a block has capacity 0), computed in 64 bits and held
    // to INT_MAX.
    int GrowthFor(int64_t needed) const
    {
        int64_t cap = needed + Capacity() / 2;
        if (cap < 8) cap = 8;
        if (cap > INT_MAX) cap = INT_MAX;
        return static_cast<int>(cap);
    }

    // Grows by the growth rule for `needed` elements; false when that cannot
    // be held in an int or the heap refuses.
    bool Grow(int64_t needed, C** old)
    {
        if (needed > INT_MAX) return false;
        C* previous = Container;
        C* kept = Resize(GrowthFor(needed), true);
        if (Container == previous) return false; // the heap refused
        *old = kept;
        return true;
    }

    bool GrowForCount(int n)
    {
        C* previous = Container;
        Resize(GrowthFor(n), false);
        return Container != previous;
    }

    // Grows for n more elements and moves elements pos.. up by n; the old
    // block (if any) is handed back for release after the new ones are written.
    bool MakeRoom(int& pos, int n, C** old)
    {
        int count = Count();
        assert(pos >= 0 && pos <= count);
        if (pos < 0) pos = 0;
        if (pos > count) pos = count;
        int64_t needed = static_cast<int64_t>(count) + n;
        if (needed > Capacity() && !Grow(needed, old)) return false;
        T* e = Container->Elements();
        if (cList_Kind<T>::Plain)
            memmove(static_cast<void*>(e + pos + n), e + pos, sizeof(T) * static_cast<size_t>(count - pos));
        else
            for (int i = count - 1; i >= pos; i--)
                e[i + n] = e[i];
        return true;
    }

    void InsertCopies(int pos, const T& item, int n)
    {
        C* old = nullptr;
        if (!MakeRoom(pos, n, &old)) return;
        T* e = Container->Elements();
        for (int i = 0; i < n; i++)
            e[pos + i] = item;
        Container->Count += n;
        C::Free(old);
    }
};

} // namespace quorl
