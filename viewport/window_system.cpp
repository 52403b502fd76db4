#include "viewport/window_system.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "viewport/viewport_window.h"

class RenderContext {
public:
    QOpenGLContext context;
};

namespace {

std::function<void()>& MainWindowPaint() {
    static std::function<void()> paint;
    return paint;
}

}  // namespace

// Double-buffered RGBA with a depth buffer, and a compatibility profile, so that glBegin/glEnd
// and fixed-function lighting are there. No swap interval: the viewports swap one after another
// in every drag step, and waiting for the display three times would cut the live rate to a third.
QSurfaceFormat ViewportSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(0);
    format.setSwapInterval(0);
    return format;
}

ClientDC::ClientDC(ViewportWindow* window) : m_handle(nullptr) {
    if (window == nullptr) {
        return;
    }
    if (!window->handle()) {
        window->create();
    }
    if (window->handle()) {
        m_handle = window;
    }
}

RenderContext* CreateRenderContext(ViewportWindow* surface, std::string* error) {
    if (surface == nullptr) {
        *error = "the window has no native surface";
        return nullptr;
    }
    auto* context = new RenderContext;
    context->context.setFormat(surface->requestedFormat());
    if (!context->context.create()) {
        delete context;
        *error = "the platform refused to create an OpenGL context";
        return nullptr;
    }
    if (context->context.isOpenGLES()) {
        delete context;
        *error = "only OpenGL ES is available, without the fixed-function pipeline";
        return nullptr;
    }
    if (context->context.format().profile() == QSurfaceFormat::CoreProfile) {
        delete context;
        *error = "only a core-profile context is available, without the fixed-function pipeline";
        return nullptr;
    }
    return context;
}

void DeleteRenderContext(RenderContext* context) {
    delete context;
}

bool MakeCurrent(ViewportWindow* surface, RenderContext* context) {
    if (surface == nullptr || context == nullptr) {
        return false;
    }
    return context->context.makeCurrent(surface);
}

void MakeNoneCurrent() {
    if (QOpenGLContext* current = QOpenGLContext::currentContext()) {
        current->doneCurrent();
    }
}

bool IsAnyContextCurrent() {
    return QOpenGLContext::currentContext() != nullptr;
}

void SwapBuffers(ViewportWindow* surface) {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (surface != nullptr && current != nullptr && surface->isExposed()) {
        current->swapBuffers(surface);
    }
}

ClientRect GetClientRect(const ViewportWindow* window) {
    const QSize size = window->size() * window->devicePixelRatio();
    return ClientRect{0, 0, size.width(), size.height()};
}

void InvalidateWindow(ViewportWindow* window) {
    window->Invalidate();
}

void SetMainWindowPaintHandler(std::function<void()> paint) {
    MainWindowPaint() = std::move(paint);
}

void SendMainWindowPaint() {
    if (MainWindowPaint()) {
        MainWindowPaint()();
    }
}

void ShowMessageBox(const std::string& text) {
    QMessageBox::information(nullptr, QGuiApplication::applicationDisplayName(),
                             QString::fromStdString(text));
}
