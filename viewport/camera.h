#pragma once

#include <cstdint>

#include "geometry/vector3.h"
#include "viewport/client_types.h"

// CCamera: the view state of the 3D viewport. An accumulated rotation driven by an arcball under
// the left button, and an eye distance driven by horizontal movement under the right button.
// The matrix, angles and distance are single precision, as OpenGL takes them.
//
// Track() must run with the 3D viewport's context current: it composes rotations on the
// context's model-view matrix stack.
class CCamera {
public:
    CCamera();
    virtual ~CCamera() = default;

    // The arcball vector of a client point: x and y run from -1 to 1 across the viewport, y up;
    // z lifts it onto the sphere, and stays about 0.0316 outside the unit circle, never 0.
    CVector3 MapToSphere(ClientPoint point) const;
    void BeginRotation(ClientPoint point);
    void EndRotation();
    void BeginZoom(ClientPoint point);
    void EndZoom();
    // Applies a mouse move: a rotation step when rotating (both gestures at once rotate only), a
    // zoom step when zooming. True after a rotation step past the threshold and after every zoom
    // step; false when nothing changed. Each gesture keeps its own last position, and every move
    // updates that of each gesture in progress, so pressing or releasing the other button never
    // makes the view jump: a zoom that goes on after a rotation starts from where the pointer is.
    bool Track(ClientPoint point);

    static const float kMaxDistance;

    float m_matrix[16];      // accumulated rotation, column-major
    CVector3 m_last;         // the rotation's last accepted arcball vector
    ClientPoint m_lastZoom;  // the zoom's last mouse position
    int32_t m_rotating;
    int32_t m_zooming;
    int32_t m_width;  // the viewport's client size, which the arcball maps over
    int32_t m_height;
    // From the eye to the origin along the view axis; never below 2, never above kMaxDistance.
    float m_distance;
    float m_radius;  // a chord of length 1 on the arcball turns the view 90 / (2 m_radius) degrees
    float m_zoomRate;  // zoom factor change per pixel of horizontal movement
};
