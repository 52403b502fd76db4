#pragma once

// Matrix4 and Vector4: the homogeneous transform that places a cross-section at a station of the
// sweep, and the 4-vector it transforms. Matrix4 is column-major, the layout OpenGL uses:
// element (row r, column c) is m[4 * c + r], and m[12], m[13], m[14] hold the translation.
// A position goes through with w = 1, a direction with w = 0.
struct Matrix4 {
    double m[16];
};

struct Vector4 {
    double x;
    double y;
    double z;
    double w;
};

// The column-major product M · v: result[r] = sum over c of M[4c + r] · v[c].
Vector4 Multiply(const Matrix4& matrix, const Vector4& v);
