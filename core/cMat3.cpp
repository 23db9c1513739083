// The float-only 3x3 matrix members: the orientation from a forward vector,
// the quaternion conversion and the text forms. The builders, determinant,
// inverse (refused for |det| <= 1e-14) and Euler-angle conversion are shared
// with dMat3 in tMat3.cpp.
#include "core/cMat3.h"

#include <cstring>
#include <ostream>

#include "core/cQuat.h"
#include "core/cStr.h"

namespace quorl
{

cMat3 cMat3::FromForward(const cVec3& forward)
{
    cVec3 n = forward.Normalized();
    cVec3 r0 = forward.Cross(cVec3::AxisY); // from forward as given, not normalised
    return cMat3(r0, r0.Cross(n), -n);
}

cQuat cMat3::ToQuat() const
{
    // Re-orthonormalise a copy so that scaled or drifted rows still give a rotation.
    cVec3 r0 = Row(0).Normalized();
    cVec3 r2 = r0.Cross(Row(1)).Normalized();
    cVec3 r1 = r2.Cross(r0).Normalized();
    const cMat3 a(r0, r1, r2);
    float t = a.m[0][0] + a.m[1][1] + a.m[2][2];
    if (t > 0.0f)
    {
        float f = 0.5f / std::sqrt(t + 1.0f);
        return cQuat((a.m[1][2] - a.m[2][1]) * f, (a.m[2][0] - a.m[0][2]) * f, (a.m[0][1] - a.m[1][0]) * f,
                     (t + 1.0f) * f);
    }
    int i = a.m[1][1] > a.m[0][0] ? 1 : 0;
    if (a.m[2][2] > a.m[i][i]) i = 2;
    int j = (i + 1) % 3, k = (j + 1) % 3;
    float v = a.m[i][i] - (a.m[j][j] + a.m[k][k]) + 1.0f;
    float f = 0.5f / std::sqrt(v);
    float q[3];
    q[i] = v * f;
    q[j] = (a.m[i][j] + a.m[j][i]) * f;
    q[k] = (a.m[i][k] + a.m[k][i]) * f;
    return cQuat(q[0], q[1], q[2], (a.m[j][k] - a.m[k][j]) * f);
}

// ---- text and scripting state

std::string cMat3::__repr__() const
{
    return std::string(cStr::ToString(&m[0][0], 9, 4, " ").c_str());
}

// The elements are contiguous, row by row: storage order is the tuple's order.
std::array<float, 9> cMat3::__getstate__() const
{
    std::array<float, 9> s;
    std::memcpy(s.data(), m, sizeof m);
    return s;
}

void cMat3::__setstate__(const std::array<float, 9>& s)
{
    std::memcpy(m, s.data(), sizeof m);
}

std::ostream& operator<<(std::ostream& os, const cMat3& m)
{
    return detail::WriteMatrix<3>(os, m.m);
}

} // namespace quorl
