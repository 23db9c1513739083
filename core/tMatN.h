// The members every square matrix shares, written once over the size N and
// the element type: the product (A·B, A acting first, summed left to right),
// the transpose and exact element-wise comparison. An empty base, so the 3x3
// and 4x4 matrices of both precisions keep their plain element layout.
#pragma once

namespace quorl
{
namespace detail
{

template <class M, class T, int N> class tMatNOps
{
  public:
    M operator*(const M& b) const
    {
        const M& a = Self();
        M r;
        for (int i = 0; i < N; i++)
            for (int j = 0; j < N; j++)
            {
                T s = a.m[i][0] * b.m[0][j];
                for (int k = 1; k < N; k++)
                    s += a.m[i][k] * b.m[k][j];
                r.m[i][j] = s;
            }
        return r;
    }
    M& operator*=(const M& b) { return Self() = Self() * b; }
    M Transpose() const
    {
        M r;
        for (int i = 0; i < N; i++)
            for (int j = 0; j < N; j++)
                r.m[i][j] = Self().m[j][i];
        return r;
    }
    bool operator==(const M& b) const
    {
        for (int i = 0; i < N; i++)
            for (int j = 0; j < N; j++)
                if (!(Self().m[i][j] == b.m[i][j])) return false;
        return true;
    }
    bool operator!=(const M& b) const { return !(*this == b); }

  private:
    M& Self() { return static_cast<M&>(*this); }
    const M& Self() const { return static_cast<const M&>(*this); }
};

} // namespace detail
} // namespace quorl
