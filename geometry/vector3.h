#pragma once

// CVector3: the one point-and-vector type of the program, three doubles. Every control point,
// curve sample, tangent, normal and arcball vector is one.
//
// The default constructor leaves the components unset; assign all three before reading them.
// Normalize() makes no check: a zero vector is divided by zero and its components become
// non-finite (infinity or not-a-number). Callers pass such values on unchanged; that is the
// convention of the whole program, not an error.
class CVector3 {
public:
    CVector3() = default;
    CVector3(double x, double y, double z) : x(x), y(y), z(z) {}

    double Length() const;
    // Divides by Length() in place, computed once.
    void Normalize();

    double x;
    double y;
    double z;
};

CVector3 operator+(const CVector3& a, const CVector3& b);
CVector3 operator-(const CVector3& a, const CVector3& b);
CVector3 operator*(const CVector3& a, double s);
// The right-handed cross product a × b.
CVector3 Cross(const CVector3& a, const CVector3& b);
