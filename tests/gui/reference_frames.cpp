/*
 * Computes curve points and derivatives from control points, draws primitives into a reference
 * picture and compares a frame with it pixel by pixel. The cubic Bézier functions share the last
 * level of one construction, and the B-spline functions share one blend fed with either point or
 * derivative weights. Drawing uses the current OpenGL context and reads its result back through
 * ReadBackPicture; the comparison needs only the two images.
 */
#include "tests/gui/reference_frames.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/gui/gui_support.h"

namespace {

CVector3 Lerp(const CVector3& a, const CVector3& b, double s) {
    return CVector3(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s);
}

// The last level of de Casteljau's construction: the two points whose segment touches the curve.
void DeCasteljauLastLevel(const std::vector<CVector3>& p, double s, CVector3* b0, CVector3* b1) {
    // Reads exactly p[0] to p[3], so the caller must supply at least four points.
    const CVector3 a0 = Lerp(p[0], p[1], s), a1 = Lerp(p[1], p[2], s), a2 = Lerp(p[2], p[3], s);
    *b0 = Lerp(a0, a1, s);
    *b1 = Lerp(a1, a2, s);
}

// The four basis weights (or their derivatives) of segment floor(t) at u = t - floor(t), and the
// index of its first control point.
struct Segment {
    int first;
    // Point weights sum to 1 and derivative weights to 0, so moving all control points together
    // shifts the curve but leaves its derivative alone. At u = 0 they are 1/6, 4/6, 1/6, 0 and
    // -1/2, 0, 1/2, 0.
    double w[4];
};

Segment BasisAt(int n, double t, bool derivative) {
    int k = static_cast<int>(std::floor(t));
    double u = t - k;
    // u is taken before k wraps: with n = 5, t = 5 gives u = 0 and then segment 0. One subtraction
    // is enough because t must lie in [0, n].
    if (k >= n) {  // t = n closes the curve where t = 0 starts it
        k -= n;
    }
    const double v = 1.0 - u;
    if (derivative) {
        return {k, {-v * v / 2, (3 * u * u - 4 * u) / 2, (-3 * u * u + 2 * u + 1) / 2, u * u / 2}};
    }
    return {k,
            {v * v * v / 6, (3 * u * u * u - 6 * u * u + 4) / 6,
             (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6, u * u * u / 6}};
}

CVector3 Blend(const std::vector<CVector3>& p, const Segment& segment) {
    const int n = static_cast<int>(p.size());
    CVector3 sum(0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        // The wrap closes the curve: with 5 points, segment 4 blends points 4, 0, 1 and 2. An
        // empty p would make this a division by zero.
        sum = sum + p[(segment.first + i) % n] * segment.w[i];
    }
    return sum;
}

}  // namespace

CVector3 DeCasteljauPoint(const std::vector<CVector3>& p, double s) {
    CVector3 b0, b1;
    DeCasteljauLastLevel(p, s, &b0, &b1);
    return Lerp(b0, b1, s);
}

// For control points at x = 0, 1, 2, 3 and s = 0.5, the last level is 1 and 2, so the derivative
// is 3 and the point lies at 1.5.
CVector3 DeCasteljauDerivative(const std::vector<CVector3>& p, double s) {
    CVector3 b0, b1;
    DeCasteljauLastLevel(p, s, &b0, &b1);
    return (b1 - b0) * 3.0;
}

CVector3 UniformBSplinePoint(const std::vector<CVector3>& p, double t) {
    return Blend(p, BasisAt(static_cast<int>(p.size()), t, false));
}

CVector3 UniformBSplineDerivative(const std::vector<CVector3>& p, double t) {
    return Blend(p, BasisAt(static_cast<int>(p.size()), t, true));
}

CVector3 RightNormal(CVector3 d) {
    const double length = std::hypot(d.x, d.y, d.z);
    return CVector3(d.y / length, -d.x / length, 0.0);
}

GLfloat DeviceWidthAtRegisteredRatio(double logical) {
    // Halves round up, and the floor of 1 keeps thin lines valid: 0.25 at ratio 1 would otherwise
    // become 0, a width OpenGL rejects.
    return static_cast<GLfloat>(std::max(1.0, std::floor(logical * RegisteredRatio() + 0.5)));
}

QImage DrawPlaneReference(const std::vector<Primitive>& primitives, QSize size) {
    // The attribute stack saves the matrix mode but not the matrices, hence the separate pushes
    // below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-10, 10, -10, 10, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, size.width(), size.height());
    glDisable(GL_DEPTH_TEST);
    // With lighting on, glColor3f would not directly set the colour drawn.
    glDisable(GL_LIGHTING);
    glClearColor(1, 1, 1, 1);
    // This wipes what the buffer held, so a frame to be compared must be read back before the
    // reference is drawn.
    glClear(GL_COLOR_BUFFER_BIT);
    for (const Primitive& primitive : primitives) {
        glColor3f(primitive.r, primitive.g, primitive.b);
        // Both sizes are set because the mode decides which one applies; neither may be changed
        // between glBegin and glEnd.
        glPointSize(primitive.size);
        glLineWidth(primitive.size);
        glBegin(primitive.mode);
        for (const CVector3& v : primitive.vertices) {
            glVertex3d(v.x, v.y, v.z);
        }
        glEnd();
    }
    glFinish();
    const QImage picture = ReadBackPicture(size);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Comes last so that it also restores the matrix mode that the pops above had to switch.
    glPopAttrib();
    return picture;
}

::testing::AssertionResult MatchesReference(const QImage& actual, const QImage& expected,
                                            int tolerance, int allowed, const char* saveAs) {
    // The loops below use one set of coordinates for both pictures, so their sizes must agree
    // first.
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "the frame is " << actual.width() << "x" << actual.height() << ", the reference "
               << expected.width() << "x" << expected.height();
    }
    int differing = 0;
    QPoint worst;
    // Starting below any real difference makes the first pixel the initial worst, and ties keep
    // the earliest.
    int worstDifference = -1;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            // The channel that is furthest off decides, and alpha is ignored: (250, 10, 10)
            // against (255, 10, 40) differs by 30, which passes at tolerance 30 and counts at 29.
            const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                    std::abs(qBlue(a) - qBlue(e))});
            differing += d > tolerance;
            if (d > worstDifference) {
                worstDifference = d;
                worst = QPoint(x, y);
            }
        }
    }
    if (differing <= allowed) {
        return ::testing::AssertionSuccess();
    }
    const QRgb a = actual.pixel(worst), e = expected.pixel(worst);
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    result << differing << " pixels differ by more than " << tolerance << " (at most " << allowed
           << " may); the worst, at " << worst.x() << ", " << worst.y() << ", is (" << qRed(a)
           << ", " << qGreen(a) << ", " << qBlue(a) << ") where the reference has (" << qRed(e)
           << ", " << qGreen(e) << ", " << qBlue(e) << ")";
    // saveAs must not be null; the empty string turns saving off.
    if (*saveAs != '\0') {
        const QString stem = QDir::temp().filePath(QStringLiteral("sweep-") + saveAs);
        actual.save(stem + "-frame.png");
        expected.save(stem + "-reference.png");
        result << "; saved as " << stem.toStdString() << "-frame.png and -reference.png";
    }
    return result;
}
