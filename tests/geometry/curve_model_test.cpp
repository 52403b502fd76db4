#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "geometry/curve_model.h"

// Every allocation of this test process can be made to fail once, to see what a failed creation
// of the model leaves behind.
namespace {
// Counts down the allocations still to succeed; the one at which it reaches zero throws.
int g_allocationsBeforeFailure = -1;
}  // namespace

void* operator new(std::size_t size) {
    if (g_allocationsBeforeFailure >= 0 && g_allocationsBeforeFailure-- == 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// The pair is new-then-free by design: both replacements come from malloc. Kept out of line so
// the compiler does not inline free() into code that called operator new and take the pair for
// a mismatch (-Wmismatched-new-delete).
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
// The non-throwing pair too, so whatever is freed through the replaced delete above came from
// malloc (GoogleTest's own test ordering allocates with it, and the sanitizer would see a block
// of its own new freed with free).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

// Creating the model allocates the model, then the Bézier array, then the B-spline array. A
// failure at any of them must publish nothing (the next call tries again) and free what was
// already allocated (the sanitizer build reports it otherwise). The model lives as long as the
// process, so this test comes first in the file: run in one process, the tests run in the order
// they are written, and none has created the model before this one.
TEST(CurveModelTest, FailedCreationPublishesNothingAndTheNextCallTriesAgain) {
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing == 0 ? "model" : failing == 1 ? "Bezier array" : "B-spline array");
        g_allocationsBeforeFailure = failing;
        EXPECT_THROW(GetCurveModel(), std::bad_alloc);
        g_allocationsBeforeFailure = -1;
    }
    CurveModel* model = GetCurveModel();
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(3.0, model->bezier.m_controlPoints[1].x);
    EXPECT_EQ(4, model->bspline.m_count);
    EXPECT_EQ(model, GetCurveModel());
}

TEST(CurveModelTest, ReturnsOneModelWithTheDefaultsAndKeepsEdits) {
    CurveModel* model = GetCurveModel();
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(4u, model->bezier.m_controlPoints.size());
    ASSERT_EQ(4, model->bspline.m_count);
    ASSERT_EQ(4u, model->bspline.m_controlPoints.size());

    const CVector3 start = model->bezier.Evaluate(0.0);
    const CVector3 end = model->bezier.Evaluate(1.0);
    EXPECT_EQ(0.0, start.x);
    EXPECT_EQ(0.0, start.y);
    EXPECT_EQ(1.0, end.x);
    EXPECT_EQ(6.0, end.y);
    const CVector3& q = model->bspline.m_controlPoints[3];
    EXPECT_EQ(-4.0, q.x);
    EXPECT_EQ(-3.0, q.y);
    EXPECT_EQ(0.0, q.z);

    model->bezier.m_controlPoints[2] = CVector3(-7, 5, 0);
    CurveModel* again = GetCurveModel();
    EXPECT_EQ(model, again);
    EXPECT_EQ(-7.0, again->bezier.m_controlPoints[2].x) << "a later call reset an edit";
}

}  // namespace
