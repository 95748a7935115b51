/*
 * Implements colour parsing, rotations and matrices. Rotations are built from an axis and angle or
 * from two directions; TRS and the vector product expect them at unit length, so Slerp and
 * FromToRotation normalise what they return. Matrices multiply column vectors, so the right-hand
 * factor of a product acts first, and the projections assume a camera looking down negative z.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace engine {

// Text after the # is read in pairs, each divided by 255: "#FF8000" gives r 1, g about 0.502, b 0
// and alpha 1, because v[3] starts at 255. A refused text leaves out unchanged.
bool Color::FromHex(const char* text, Color& out) {
    if (!text || text[0] != '#') return false;
    size_t n = std::strlen(text + 1);
    if (n != 6 && n != 8) return false;
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < n / 2; ++i) {
        char part[3] = {text[1 + 2 * i], text[2 + 2 * i], 0};
        char* end = nullptr;
        long c = std::strtol(part, &end, 16);
        if (end != part + 2) return false;
        v[i] = static_cast<unsigned>(c);
    }
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return true;
}

// Stores the axis times the sine of half the angle, with the cosine in w: 90 degrees about z gives
// (0, 0, 0.707, 0.707). The axis may have any length above Epsilon.
Quaternion Quaternion::AngleAxis(float deg, Vector3 axis) {
    Vector3 a = axis.Normalized();
    float h = deg * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    return AngleAxis(yDeg, Vector3::Up()) * AngleAxis(xDeg, Vector3::Right()) * AngleAxis(zDeg, Vector3::Forward());
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 f = from.Normalized(), t = to.Normalized();
    float d = Vector3::Dot(f, t);
    if (d >= 1.0f - 1e-6f) return Identity();
    // Opposite directions have a zero cross product and no unique axis. Any perpendicular will do
    // for the half turn, taken from x, or from y when f itself lies along x.
    if (d <= -1.0f + 1e-6f) {
        Vector3 axis = Vector3::Cross(Vector3::Right(), f);
        if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::Up(), f);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(f, t);
    // Adding 1 to the dot product halves the angle without trigonometry: x onto y gives (0, 0, 1,
    // 1), which normalises to a quarter turn about z.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

Quaternion Quaternion::Normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n < Mathf::Epsilon) return Identity();
    return {x / n, y / n, z / n, w / n};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    float cosom = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so flipping b when the dot product is negative takes the
    // shorter way round.
    if (cosom < 0) { b = {-b.x, -b.y, -b.z, -b.w}; cosom = -cosom; }
    float s0 = 1 - t, s1 = t;
    // For nearly equal rotations sinom approaches zero, so the plain linear weights are kept and
    // the final normalisation restores the length.
    if (cosom < 0.9995f) {
        float omega = std::acos(cosom), sinom = std::sin(omega);
        s0 = std::sin((1 - t) * omega) / sinom;
        s1 = std::sin(t * omega) / sinom;
    }
    return Quaternion{a.x * s0 + b.x * s1, a.y * s0 + b.y * s1, a.z * s0 + b.z * s1, a.w * s0 + b.w * s1}.Normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // fabs treats q and -q as equal, and the min keeps rounding from handing acos a value above 1,
    // which would give NaN.
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::min(d, 1.0f)) * Mathf::Rad2Deg;
}

Vector3 Quaternion::operator*(Vector3 v) const {
    Vector3 u{x, y, z};
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * w + Vector3::Cross(u, t);
}

static float WrapDegrees(float a) {
    // fmod keeps the sign, so -90 becomes 270 after the shift. Values within 1e-4 of a full turn
    // snap to 0, so rounding noise does not show up as almost 360.
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f - 1e-4f) a = 0.0f;
    return a;
}

Vector3 Quaternion::EulerAngles() const {
    // Inverse of Euler(): R = Ry * Rx * Rz.
    Quaternion q = Normalized();
    float sinX = 2.0f * (q.w * q.x - q.y * q.z);
    float ex, ey, ez;
    if (std::fabs(sinX) >= 0.99999f) {
        // With x at 90 degrees up or down, the y and z turns share an axis and only their
        // combination is known; y takes it all and z is 0.
        ex = std::copysign(90.0f, sinX);
        ey = 2.0f * std::atan2(q.y, q.w) * Mathf::Rad2Deg;
        ez = 0.0f;
    } else {
        ex = std::asin(sinX) * Mathf::Rad2Deg;
        ey = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * Mathf::Rad2Deg;
        ez = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * Mathf::Rad2Deg;
    }
    return {WrapDegrees(ex), WrapDegrees(ey), WrapDegrees(ez)};
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion r, Vector3 s) {
    Matrix4x4 o;
    float xx = r.x * r.x, yy = r.y * r.y, zz = r.z * r.z;
    float xy = r.x * r.y, xz = r.x * r.z, yz = r.y * r.z;
    float wx = r.w * r.x, wy = r.w * r.y, wz = r.w * r.z;
    o(0, 0) = (1 - 2 * (yy + zz)) * s.x; o(0, 1) = 2 * (xy - wz) * s.y;       o(0, 2) = 2 * (xz + wy) * s.z;
    o(1, 0) = 2 * (xy + wz) * s.x;       o(1, 1) = (1 - 2 * (xx + zz)) * s.y; o(1, 2) = 2 * (yz - wx) * s.z;
    o(2, 0) = 2 * (xz - wy) * s.x;       o(2, 1) = 2 * (yz + wx) * s.y;       o(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    o(0, 3) = t.x; o(1, 3) = t.y; o(2, 3) = t.z;
    return o;
}

Matrix4x4 Matrix4x4::Ortho(float l, float r, float b, float t, float n, float f) {
    Matrix4x4 o;
    o(0, 0) = 2 / (r - l); o(1, 1) = 2 / (t - b); o(2, 2) = -2 / (f - n);
    o(0, 3) = -(r + l) / (r - l); o(1, 3) = -(t + b) / (t - b); o(2, 3) = -(f + n) / (f - n);
    return o;
}

// The -1 in row 3 puts -z into w, so the divide by w shrinks distant points. With a 90 degree
// field of view c is 1; z = -n ends at -1 and z = -f at 1.
Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float n, float f) {
    Matrix4x4 o;
    float c = 1.0f / std::tan(fovYDeg * Mathf::Deg2Rad * 0.5f);
    o(0, 0) = c / aspect; o(1, 1) = c; o(2, 2) = (f + n) / (n - f); o(2, 3) = 2 * f * n / (n - f);
    o(3, 2) = -1; o(3, 3) = 0;
    return o;
}

// Rows hold the camera's right, up and backward axes, and the last column moves eye to the origin.
// up must not be parallel to the view direction, or s becomes zero.
Matrix4x4 Matrix4x4::LookAt(Vector3 eye, Vector3 target, Vector3 up) {
    Vector3 f = (target - eye).Normalized();
    Vector3 s = Vector3::Cross(f, up).Normalized();
    Vector3 u = Vector3::Cross(s, f);
    Matrix4x4 o;
    o(0, 0) = s.x; o(0, 1) = s.y; o(0, 2) = s.z;
    o(1, 0) = u.x; o(1, 1) = u.y; o(1, 2) = u.z;
    o(2, 0) = -f.x; o(2, 1) = -f.y; o(2, 2) = -f.z;
    o(0, 3) = -Vector3::Dot(s, eye); o(1, 3) = -Vector3::Dot(u, eye); o(2, 3) = Vector3::Dot(f, eye);
    return o;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const {
    Matrix4x4 o;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += (*this)(r, k) * b(k, c);
            o(r, c) = s;
        }
    return o;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (std::fabs(w) > Mathf::Epsilon && w != 1.0f) return {x / w, y / w, z / w};
    return {x, y, z};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Matrix4x4 Matrix4x4::Inverse() const {
    // Gauss-Jordan on a copy; scene matrices are always invertible unless a scale is zero.
    float a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = (*this)(r, c);
            a[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    for (int c = 0; c < 4; ++c) {
        // Taking the largest remaining entry of the column as pivot avoids dividing by a tiny
        // number and keeps rounding errors small.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12f) return Identity();
        if (pivot != c)
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        float inv = 1.0f / a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] *= inv;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                float f = a[r][c];
                for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
            }
    }
    Matrix4x4 o;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) o(r, c) = a[r][c + 4];
    return o;
}

std::ostream& operator<<(std::ostream& os, Vector2 v) { return os << '(' << v.x << ", " << v.y << ')'; }
std::ostream& operator<<(std::ostream& os, Vector3 v) { return os << '(' << v.x << ", " << v.y << ", " << v.z << ')'; }
std::ostream& operator<<(std::ostream& os, Quaternion q) {
    return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
std::ostream& operator<<(std::ostream& os, Color c) {
    return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

} // namespace engine
