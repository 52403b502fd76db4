#include "viewport/window_system.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include "viewport/viewport_widget.h"

// A viewport's context and the off-screen framebuffer it draws into: a colour and a depth
// renderbuffer of the viewport's client size. The context is made current on a surface of its
// own that is never drawn to (a pbuffer on X11; on Qt's Wayland platform, which has no off-screen
// surface of its own, a window that is never shown), so no viewport has a native window.
class RenderContext {
public:
    ~RenderContext() {
        if (m_framebuffer != 0 && context.makeCurrent(&surface)) {
            BindFramebuffer(QSize());
            context.doneCurrent();
        }
    }
    // Binds the framebuffer, made again first when `size` differs from its own; an empty size
    // only deletes it.
    void BindFramebuffer(QSize size) {
        QOpenGLFunctions* gl = context.functions();
        if (m_framebuffer != 0 && size == m_size) {
            gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
            return;
        }
        if (m_framebuffer != 0) {
            gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            gl->glDeleteFramebuffers(1, &m_framebuffer);
            gl->glDeleteRenderbuffers(2, m_renderbuffers);
            m_framebuffer = 0;
        }
        m_size = size;
        if (size.isEmpty()) {
            return;
        }
        gl->glGenFramebuffers(1, &m_framebuffer);
        gl->glGenRenderbuffers(2, m_renderbuffers);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        // No alpha: the pictures are opaque, and so is every pixel read back from them.
        const GLenum formats[2] = {GL_RGB8, GL_DEPTH_COMPONENT24};
        const GLenum attachments[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
        for (int i = 0; i < 2; ++i) {
            gl->glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[i]);
            gl->glRenderbufferStorage(GL_RENDERBUFFER, formats[i], size.width(), size.height());
            gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachments[i], GL_RENDERBUFFER,
                                          m_renderbuffers[i]);
        }
        gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }

    QOpenGLContext context;
    QOffscreenSurface surface;

private:
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffers[2] = {0, 0};  // colour, depth
    QSize m_size;
};

RenderContext* CreateRenderContext(ViewportWidget* surface, std::string* error) {
    if (surface == nullptr) {
        *error = "the viewport has no window";
        return nullptr;
    }
    auto* context = new RenderContext;
    context->context.setFormat(ViewportSurfaceFormat());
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
    context->surface.setFormat(context->context.format());
    context->surface.create();
    if (!context->surface.isValid() || !context->context.makeCurrent(&context->surface)) {
        delete context;
        *error = "the platform refused a surface to draw off the screen";
        return nullptr;
    }
    const bool framebuffers =
        context->context.functions()->hasOpenGLFeature(QOpenGLFunctions::Framebuffers);
    context->context.doneCurrent();
    if (!framebuffers) {
        delete context;
        *error = "the OpenGL implementation has no off-screen framebuffers";
        return nullptr;
    }
    return context;
}

void DeleteRenderContext(RenderContext* context) {
    delete context;
}

bool MakeCurrent(ViewportWidget* surface, RenderContext* context) {
    if (surface == nullptr || context == nullptr ||
        !context->context.makeCurrent(&context->surface)) {
        return false;
    }
    // A viewport of no area still draws (its frames show nothing): the smallest framebuffer.
    const ClientRect client = surface->ClientRectangle();
    context->BindFramebuffer(QSize(client.right, client.bottom).expandedTo(QSize(1, 1)));
    return true;
}

void MakeNoneCurrent() {
    if (QOpenGLContext* current = QOpenGLContext::currentContext()) {
        current->doneCurrent();
    }
}

// The frame is finished (glFinish ran), so reading it back waits for nothing. OpenGL's rows run
// bottom to top and the picture's top to bottom: read, then turn the picture over in place.
void SwapBuffers(ViewportWidget* surface) {
    if (surface == nullptr || QOpenGLContext::currentContext() == nullptr) {
        return;
    }
    // The framebuffer has the size MakeCurrent gave it at the start of the frame.
    const ClientRect client = surface->ClientRectangle();
    QImage& picture =
        surface->NextPicture(QSize(client.right, client.bottom).expandedTo(QSize(1, 1)));
    // Four bytes a pixel: every row is 4-aligned, as OpenGL packs them by default.
    glReadPixels(0, 0, picture.width(), picture.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                 picture.bits());
    picture.mirror();
    surface->Present();
}

void AttachToWindow(ViewportWidget* viewport, ViewportMessages* control) {
    viewport->Attach(control);
}

ClientRect GetClientRect(const ViewportWidget* viewport) {
    return viewport->ClientRectangle();
}

double GetDevicePixelRatio(const ViewportWidget* viewport) {
    return viewport != nullptr ? viewport->devicePixelRatioF() : 1.0;
}

void InvalidateWindow(ViewportWidget* viewport) {
    viewport->Invalidate();
}

void SendMainWindowPaint(ViewportWidget* from) {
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
