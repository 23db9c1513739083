// Polyline cLine<T, N> over int or float points in one to four dimensions:
// per-segment distances, lengths, the point at a fraction of the length and
// the nearest point; for N = 3 also a normal, a clockwise sort and an in-place
// subdivision. Int instances compute in float and truncate toward zero, a
// NaN or out-of-range value saturating instead of overflowing.
#pragma once

#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <type_traits>

#include "core/cList.h"
#include "core/cMath.h"
#include "core/cVec.h"

namespace quorl
{

template <typename T, int N> class cLine
{
    static_assert(std::is_same<T, int>::value || std::is_same<T, float>::value, "cLine is over int or float");

  public:
    typedef cVec<T, N> Vec;
    typedef cVec<float, N> FVec;

    cList<Vec> Points;

    virtual ~cLine() {}

    // Orders points about Normal around Center for SortClockwise.
    class CompareClockwise : public cList<cVec<T, 3>>::CompareFunctor
    {
      public:
        cVec<float, 3> Center;
        cVec<float, 3> Normal;

        CompareClockwise(const cVec<float, 3>& center, const cVec<float, 3>& normal)
            : Center(center), Normal(normal)
        {
        }
        ~CompareClockwise() override {}
        // True when b lies clockwise of a seen from the tip of Normal.
        bool operator()(const cVec<T, 3>& a, const cVec<T, 3>& b) const override
        {
            cVec<float, 3> da, db;
            if (std::is_same<T, int>::value)
            {
                cVec<T, 3> c;
                for (int i = 0; i < 3; i++)
                    c.v[i] = ToT(Center.v[i]);
                for (int i = 0; i < 3; i++)
                {
                    da.v[i] = (float)((long long)a.v[i] - (long long)c.v[i]);
                    db.v[i] = (float)((long long)b.v[i] - (long long)c.v[i]);
                }
            }
            else
            {
                for (int i = 0; i < 3; i++)
                {
                    da.v[i] = (float)a.v[i] - Center.v[i];
                    db.v[i] = (float)b.v[i] - Center.v[i];
                }
            }
            return Cross3(da, db).Dot(Normal) < 0.0f;
        }
    };

    // Distance from p to every segment, in segment order.
    cList<float> Distances(const Vec& p) const
    {
        cList<float> out;
        const FVec q(p);
        for (int i = 0; i + 1 < Points.Count(); i++)
        {
            const FVec a(Points[i]), b(Points[i + 1]);
            const FVec e = b - a;
            const float m = e.LengthSq();
            float d;
            if (m < cMath::Epsilon)
            {
                d = (q - (a + e * 0.5f)).Length();
            }
            else
            {
                const float s = (q - a).Dot(e) / m;
                if (s <= 0.0f)
                    d = (q - a).Length();
                else if (s >= 1.0f)
                    d = (q - b).Length();
                else
                    d = (q - (a + e * s)).Length();
            }
            out.Add(d, 1);
        }
        return out;
    }

    float Length() const
    {
        float sum = 0.0f;
        for (int i = 0; i + 1 < Points.Count(); i++)
            sum += Length(i);
        return sum;
    }

    // Length of segment i (point i to point i + 1).
    float Length(int i) const
    {
        assert(i >= 0 && i + 1 < Points.Count());
        FVec d;
        for (int k = 0; k < N; k++)
        {
            if (std::is_same<T, int>::value)
                d.v[k] = (float)((long long)Points[i + 1].v[k] - (long long)Points[i].v[k]);
            else
                d.v[k] = (float)Points[i + 1].v[k] - (float)Points[i].v[k];
        }
        return d.Length();
    }

    // Point at the fraction t of the total length; UNDEFINED() past the end.
    Vec Point(float t) const
    {
        const int n = Points.Count();
        if (n == 2) return FromFloat(Lerp(FVec(Points[0]), FVec(Points[1]), t));
        Vec result = Vec::UNDEFINED();
        const float total = Length();
        float c = 0.0f;
        for (int i = 0; i + 1 < n; i++)
        {
            const float share = Length(i) / total;
            const float f = c + share;
            if (t > f)
            {
                c = f;
                continue;
            }
            result = FromFloat(Lerp(FVec(Points[i]), FVec(Points[i + 1]), (t - c) / share));
            break;
        }
        return result;
    }

    // Nearest point of the polyline to p. t gets the fraction of the whole
    // length (FLT_MAX without a segment), segT the local fraction, seg the index.
    FVec NearestProjection(const Vec& p, float* t, float* segT, int* seg) const
    {
        FVec result = FVec::UNDEFINED();
        float best = FLT_MAX, local = FLT_MAX;
        int index = -1;
        const FVec q(p);
        for (int i = 0; i + 1 < Points.Count(); i++)
        {
            const FVec a(Points[i]), b(Points[i + 1]);
            const FVec e = b - a;
            const float m = e.LengthSq();
            const float g = m < cMath::Epsilon ? 0.5f : (q - a).Dot(e) / m;
            FVec foot;
            if (g < cMath::Epsilon)
                foot = a;
            else if (g > 1.0f - cMath::Epsilon)
                foot = b;
            else
                foot = a + e * g;
            const float d = (q - foot).LengthSq();
            if (best > d)
            {
                result = foot;
                best = d;
                index = i;
                local = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
            }
        }
        if (t)
        {
            if (index < 0)
            {
                *t = FLT_MAX;
            }
            else
            {
                float before = 0.0f;
                for (int i = 0; i < index; i++)
                    before += Length(i);
                *t = (before + Length(index) * local) / Length();
            }
        }
        if (segT) *segT = local;
        if (seg) *seg = index;
        return result;
    }

    // Mean of the points, summed in float; zero for no points.
    template <typename U = T, typename = std::enable_if_t<N == 3 && std::is_same<U, int>::value>>
    cVec<float, 3> Center() const
    {
        return Mean();
    }

    // Unit normal of the points' plane: (P0 - C) x (Pk - C) for the point Pk
    // that makes the largest product; zero with fewer than three points.
    template <int M = N, typename = std::enable_if_t<M == 3>> cVec<float, 3> Normal() const
    {
        const int n = Points.Count();
        if (n < 3) return cVec<float, 3>(0.0f, 0.0f, 0.0f);
        const cVec<float, 3> c = Mean();
        const cVec<float, 3> d0 = cVec<float, 3>(Points[0]) - c;
        cVec<float, 3> best(0.0f, 0.0f, 0.0f);
        float bestLen = 0.0f;
        for (int k = 1; k < n; k++)
        {
            const cVec<float, 3> x = Cross3(d0, cVec<float, 3>(Points[k]) - c);
            const float len = x.LengthSq();
            if (len > bestLen)
            {
                bestLen = len;
                best = x;
            }
        }
        const float len = best.Length();
        if (len > 0.0f) best = best * (1.0f / len);
        return best;
    }

    // A copy with the points ordered about Normal() around their mean.
    template <int M = N, typename = std::enable_if_t<M == 3>> cLine SortClockwise() const
    {
        cLine out;
        out.Points.Copy(Points);
        CompareClockwise cmp(Mean(), Normal());
        out.Points.Sort(0, out.Points.Count(), cmp);
        return out;
    }

    // Splits every segment into about k pieces, in place.
    template <int M = N, typename = std::enable_if_t<M == 3>> void Subdivide(int k)
    {
        const int n = Points.Count();
        if (k <= 1 || n < 2) return;
        const float step = std::fmax(FLT_EPSILON, 1.0f / (float)k);
        cList<Vec> out;
        for (int i = 0; i + 1 < n; i++)
        {
            out.Add(Points[i], 1);
            const FVec a(Points[i]), b(Points[i + 1]);
            for (float x = step; x < 1.0f; x += step)
                out.Add(FromFloat(Lerp(a, b, x)), 1);
        }
        out.Add(Points[n - 1], 1);
        Points.Copy(out);
    }

  private:
    static FVec Lerp(const FVec& a, const FVec& b, float t) { return a + (b - a) * t; }

    // Float to T: truncation toward zero for int, saturating; NaN gives INT_MAX.
    static T ToT(float v)
    {
        if (std::is_same<T, float>::value) return (T)v;
        if (!(v == v)) return (T)INT_MAX;
        if (v >= 2147483648.0f) return (T)INT_MAX;
        if (v <= -2147483648.0f) return (T)INT_MIN;
        return (T)(int)v;
    }
    static Vec FromFloat(const FVec& f)
    {
        Vec r;
        for (int i = 0; i < N; i++)
            r.v[i] = ToT(f.v[i]);
        return r;
    }
    static cVec<float, 3> Cross3(const cVec<float, 3>& a, const cVec<float, 3>& b)
    {
        return cVec<float, 3>(a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
                              a.v[0] * b.v[1] - a.v[1] * b.v[0]);
    }
    cVec<float, 3> Mean() const
    {
        const int n = Points.Count();
        cVec<float, 3> sum(0.0f, 0.0f, 0.0f);
        if (n == 0) return sum;
        for (int i = 0; i < n; i++)
            for (int k = 0; k < 3 && k < N; k++)
                sum.v[k] += (float)Points[i].v[k];
        return sum / (float)n;
    }
};

} // namespace quorl
