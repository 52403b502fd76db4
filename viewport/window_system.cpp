#include "viewport/window_system.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "viewport/viewport_window.h"

class RenderContext {
public:
    QOpenGLContext context;
};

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

// Swaps whenever a frame can reach the screen (ViewportWindow::MayPresent): an exposed window,
// and on Wayland also one that Qt counts unexposed only because a frame callback came late.
// Skipping the swap there would leave the viewport showing an old picture, or none, for good:
// nothing commits a frame that is not swapped, and mutter sends the late callback only after
// the next commit. Swapping presents the newest frame as soon as the compositor takes it.
void SwapBuffers(ViewportWindow* surface) {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (surface != nullptr && current != nullptr && surface->MayPresent()) {
        current->swapBuffers(surface);
        surface->Presented();
    }
}

void AttachToWindow(ViewportWindow* window, ViewportMessages* control) {
    window->Attach(control);
}

ClientRect GetClientRect(const ViewportWindow* window) {
    return window->ClientRectangle();
}

double GetDevicePixelRatio(const ViewportWindow* window) {
    return window != nullptr ? window->devicePixelRatio() : 1.0;
}

void InvalidateWindow(ViewportWindow* window) {
    window->Invalidate();
}

bool IsWaylandPlatform() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void SendMainWindowPaint(ViewportWindow* from) {
    if (from == nullptr) {
        return;
    }
    QObject* mainWindow = from->MainWindow() != nullptr ? from->MainWindow() : from;
    QEvent paint(MainWindowPaintEvent());
    QCoreApplication::sendEvent(mainWindow, &paint);
}

void ShowMessageBox(const std::string& text) {
    QMessageBox::information(nullptr, QGuiApplication::applicationDisplayName(),
                             QString::fromStdString(text));
}

void ShowWarningBox(const std::string& title, const std::string& text) {
    QMessageBox::warning(nullptr, QString::fromStdString(title), QString::fromStdString(text));
}
