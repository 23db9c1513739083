// Small fixed-size vector template cVec<T, N> over int or float (N = 1..4)
// and over cVec3 (N = 2, a tangent pair). A default-made vector holds the
// first component of UNDEFINED() everywhere (INT_MAX, FLT_MAX, or a zero
// cVec3), so an unset int or float vector is recognisable. No allocation.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

#include "core/cMathFwd.h"
#include "core/cVec3.h"

namespace quorl
{

template <typename T, int N> class cVec
{
    static_assert(N >= 1 && N <= 4, "cVec holds one to four components");

  public:
    T v[N];

    cVec()
    {
        const T u = UNDEFINED().v[0];
        for (int i = 0; i < N; i++)
            v[i] = u;
    }
    // One value per component, converted to T.
    template <typename... A, typename = std::enable_if_t<
                                 sizeof...(A) == N && std::conjunction<std::is_convertible<A, T>...>::value>>
    constexpr explicit cVec(A... a) : v{static_cast<T>(a)...}
    {
    }
    // Component-wise conversion from another element type.
    template <typename U> explicit cVec(const cVec<U, N>& o)
    {
        for (int i = 0; i < N; i++)
            v[i] = static_cast<T>(o.v[i]);
    }

    T& operator[](int i) { return v[i]; }
    const T& operator[](int i) const { return v[i]; }

    // Every component the largest value of T; a zero T where T has none.
    static const cVec& UNDEFINED()
    {
        static const cVec u(FillTag(), UndefinedComponent());
        return u;
    }
    static const cVec& ZERO()
    {
        static const cVec z(FillTag(), T{});
        return z;
    }

    // ---- inline arithmetic
    cVec operator+(const cVec& b) const
    {
        cVec r(*this);
        r += b;
        return r;
    }
    cVec operator-(const cVec& b) const
    {
        cVec r(*this);
        r -= b;
        return r;
    }
    cVec operator-() const
    {
        cVec r(*this);
        for (int i = 0; i < N; i++)
            r.v[i] = -v[i];
        return r;
    }
    template <typename S> cVec operator*(S s) const
    {
        cVec r(*this);
        r *= s;
        return r;
    }
    template <typename S> cVec operator/(S s) const
    {
        cVec r(*this);
        r /= s;
        return r;
    }
    cVec& operator+=(const cVec& b)
    {
        for (int i = 0; i < N; i++)
            v[i] += b.v[i];
        return *this;
    }
    cVec& operator-=(const cVec& b)
    {
        for (int i = 0; i < N; i++)
            v[i] -= b.v[i];
        return *this;
    }
    template <typename S> cVec& operator*=(S s)
    {
        for (int i = 0; i < N; i++)
            v[i] = v[i] * s;
        return *this;
    }
    template <typename S> cVec& operator/=(S s)
    {
        for (int i = 0; i < N; i++)
            v[i] = v[i] / s;
        return *this;
    }
    bool operator==(const cVec& b) const
    {
        for (int i = 0; i < N; i++)
            if (!(v[i] == b.v[i])) return false;
        return true;
    }
    bool operator!=(const cVec& b) const { return !(*this == b); }

    // Arithmetic element types only.
    T Dot(const cVec& b) const
    {
        T s = v[0] * b.v[0];
        for (int i = 1; i < N; i++)
            s += v[i] * b.v[i];
        return s;
    }
    T LengthSq() const { return Dot(*this); }
    float Length() const { return std::sqrt(static_cast<float>(LengthSq())); }

  private:
    struct FillTag
    {
    };
    cVec(FillTag, const T& value)
    {
        for (int i = 0; i < N; i++)
            v[i] = value;
    }
    static T UndefinedComponent()
    {
        if constexpr (std::is_arithmetic<T>::value)
            return std::numeric_limits<T>::max();
        else
            return T{};
    }
};

} // namespace quorl
