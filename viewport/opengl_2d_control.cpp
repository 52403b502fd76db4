#include "viewport/opengl_2d_control.h"

#include <GL/gl.h>

void COpenGL2DControl::SetupProjection() {
    glOrtho(-10, 10, -10, 10, -5, 5);
}

// 21 horizontal and 21 vertical lines one unit apart, each its own block, grey and thin except
// the two axes, black and twice as wide (widths in logical pixels, DeviceWidth). The last line
// drawn (i = 10) leaves grey at width 1, and that is the colour and width the scene starts
// with.
void COpenGL2DControl::DrawBackground() {
    const float thin = DeviceWidth(1);
    const float thick = DeviceWidth(2);
    for (int i = -10; i <= 10; ++i) {
        if (i != 0) {
            glColor3f(0.7f, 0.7f, 0.7f);
            glLineWidth(thin);
        } else {
            glColor3f(0.0f, 0.0f, 0.0f);
            glLineWidth(thick);
        }
        glBegin(GL_LINES);
        glVertex2i(-10, i);
        glVertex2i(10, i);
        glEnd();
        glBegin(GL_LINES);
        glVertex2i(i, -10);
        glVertex2i(i, 10);
        glEnd();
    }
}
