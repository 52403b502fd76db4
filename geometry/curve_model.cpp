#include "geometry/curve_model.h"

#include <memory>

namespace {

CurveModel* g_model = nullptr;

}  // namespace

CurveModel::CurveModel() : bspline(4) {
    bezier.m_controlPoints[0] = CVector3(0, 0, 0);
    bezier.m_controlPoints[1] = CVector3(3, 2, 0);
    bezier.m_controlPoints[2] = CVector3(2, 4, 0);
    bezier.m_controlPoints[3] = CVector3(1, 6, 0);

    bspline.m_controlPoints[0] = CVector3(3, -2, 0);
    bspline.m_controlPoints[1] = CVector3(4, 3, 0);
    bspline.m_controlPoints[2] = CVector3(-3, 2, 0);
    bspline.m_controlPoints[3] = CVector3(-4, -3, 0);
}

CurveModel* GetCurveModel() {
    if (g_model == nullptr) {
        // Publish only a fully constructed model: if anything throws, the unique_ptr frees the
        // storage and the static stays null.
        auto model = std::make_unique<CurveModel>();
        g_model = model.release();
    }
    return g_model;
}
