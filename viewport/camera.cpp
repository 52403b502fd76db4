#include "viewport/camera.h"

#include <GL/gl.h>

#include <cmath>

const float CCamera::kMaxDistance = 1.0e6f;

CCamera::CCamera()
    : m_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
      m_last(0, 0, 0),
      m_lastZoom{0, 0},
      m_rotating(0),
      m_zooming(0),
      m_width(0),
      m_height(0),
      m_distance(20.0f),
      m_radius(0.4f),
      m_zoomRate(0.008f) {}

CVector3 CCamera::MapToSphere(ClientPoint point) const {
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    const float x = (2.0f * point.x - w) / w;
    const float y = (h - 2.0f * point.y) / h;
    float d = static_cast<float>(CVector3(x, y, 0.0).Length());
    if (!(d < 1.0f)) {
        d = 1.0f;
    }
    // 1.001 rather than 1 keeps the vector off the equator, so no two points outside the circle
    // map onto the same arcball vector.
    const float z = std::sqrt(1.001f - d * d);
    CVector3 v(x, y, z);
    v.Normalize();
    return v;
}

void CCamera::BeginRotation(ClientPoint point) {
    m_rotating = 1;
    m_last = MapToSphere(point);
}

void CCamera::EndRotation() {
    m_rotating = 0;
}

void CCamera::BeginZoom(ClientPoint point) {
    m_zooming = 1;
    m_lastZoom = point;
}

void CCamera::EndZoom() {
    m_zooming = 0;
}

bool CCamera::Track(ClientPoint point) {
    if (m_rotating) {
        // A zoom held meanwhile goes on from here once the rotation ends.
        if (m_zooming) {
            m_lastZoom = point;
        }
        const CVector3 c = MapToSphere(point);
        const float a = static_cast<float>((c - m_last).Length());
        // Written so that a step that is not a number fails it too (a viewport of zero size).
        if (!(a > 0.0001f)) {
            return false;
        }
        const CVector3 axis = Cross(m_last, c);
        const float angle = a / (m_radius + m_radius) * 90.0f;
        // The new rotation goes on the left: m_matrix = R(angle, axis) * m_matrix. The push saves
        // the model-view matrix: the matrix mode is still the one the last frame ended in.
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(angle, static_cast<float>(axis.x), static_cast<float>(axis.y),
                  static_cast<float>(axis.z));
        glMultMatrixf(m_matrix);
        glGetFloatv(GL_MODELVIEW_MATRIX, m_matrix);
        glPopMatrix();
        m_last = c;
        return true;
    }
    if (m_zooming) {
        float f =
            static_cast<float>(static_cast<int64_t>(point.x) - m_lastZoom.x) * m_zoomRate + 1.0f;
        // A factor that would bring the eye closer than 2 (zero or negative ones included)
        // lands it on 2 instead.
        if (m_distance * f < 2.0f) {
            f = 2.0f / m_distance;
        }
        m_distance = m_distance * f;
        // Far beyond the far plane (100) nothing shows any more; without a bound, repeated
        // moves to the right overflow the distance to infinity, and the next zoom in turns it
        // into not-a-number, a view lost for good.
        if (!(m_distance <= kMaxDistance)) {
            m_distance = kMaxDistance;
        }
        m_lastZoom = point;
        return true;
    }
    return false;
}
