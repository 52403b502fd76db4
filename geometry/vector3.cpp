/*
 * Implements the component-wise arithmetic, the length and the cross product on which the curve
 * sampling and the sweep rely.
 */
#include "geometry/vector3.h"

#include <cmath>

double CVector3::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

void CVector3::Normalize() {
    // Measured before any component changes: a length taken after x was divided would scale y and
    // z wrongly.
    const double length = Length();
    x /= length;
    y /= length;
    z /= length;
}

CVector3 operator+(const CVector3& a, const CVector3& b) {
    return CVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

CVector3 operator-(const CVector3& a, const CVector3& b) {
    return CVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

CVector3 operator*(const CVector3& a, double s) {
    return CVector3(a.x * s, a.y * s, a.z * s);
}

CVector3 Cross(const CVector3& a, const CVector3& b) {
    return CVector3(a.y * b.z - b.y * a.z, b.x * a.z - a.x * b.z, b.y * a.x - a.y * b.x);
}
