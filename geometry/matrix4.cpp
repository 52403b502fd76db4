/*
 * Multiplies a column-major matrix by a 4-vector; each row's elements lie four apart, and v.w
 * scales the translation in m[12] to m[14].
 */
#include "geometry/matrix4.h"

Vector4 Multiply(const Matrix4& matrix, const Vector4& v) {
    const double* m = matrix.m;
    return Vector4{m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                   m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                   m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                   m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}
