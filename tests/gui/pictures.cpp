/*
 * Copies the current OpenGL framebuffer into an image and checks that a colour occurs around a
 * given pixel. Both checks end in one scan that counts exact matches in a square, and the count
 * becomes a GoogleTest result. Success and failure messages share one description of the search,
 * including the colour at its centre.
 */
#include "tests/gui/pictures.h"

#include <GL/gl.h>

#include <cmath>
#include <string>

QImage ReadBackPicture(QSize size) {
    QImage picture(size, QImage::Format_RGBA8888);
    // The framebuffer the frame was drawn into, bound in the current context.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // RGBA rows of four bytes per pixel fill the image's scan lines without padding, so the data
    // can go straight into its buffer.
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, picture.bits());
    // OpenGL delivers the bottom row first, while QImage starts at the top.
    return picture.mirrored();
}

Rgb PixelAt(const QImage& picture, QPoint pixel) {
    const QRgb c = picture.pixel(pixel);
    // Alpha is dropped, so colour comparisons ignore it.
    return Rgb{qRed(c), qGreen(c), qBlue(c)};
}

namespace {

// Scans a square, not a circle: radius 2 covers up to 25 pixels. *found ends as the last match in
// row order and stays untouched without one.
int CountColourNear(const QImage& picture, QPoint pixel, Rgb colour, int radius, QPoint* found) {
    int count = 0;
    for (int y = pixel.y() - radius; y <= pixel.y() + radius; ++y) {
        for (int x = pixel.x() - radius; x <= pixel.x() + radius; ++x) {
            // Near an edge the square shrinks: radius 1 around (0, 0) leaves four pixels.
            if (!picture.rect().contains(x, y)) {
                continue;
            }
            const Rgb c = PixelAt(picture, QPoint(x, y));
            if (c.r == colour.r && c.g == colour.g && c.b == colour.b) {
                *found = QPoint(x, y);
                ++count;
            }
        }
    }
    return count;
}

std::string Describe(const QImage& picture, QPoint pixel, Rgb colour, int radius) {
    std::string text = "(" + std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " +
                       std::to_string(colour.b) + ") within " + std::to_string(radius) +
                       " pixels of " + std::to_string(pixel.x()) + ", " +
                       std::to_string(pixel.y()) + "; the pixel there is ";
    // The centre may lie outside even when part of its square was searched.
    if (!picture.rect().contains(pixel)) {
        return text + "outside the " + std::to_string(picture.width()) + "x" +
               std::to_string(picture.height()) + " picture";
    }
    const Rgb c = PixelAt(picture, pixel);
    return text + "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " +
           std::to_string(c.b) + ")";
}

}  // namespace

::testing::AssertionResult HasColourCountNear(const QImage& picture, QPoint pixel, Rgb colour,
                                              int radius, int count) {
    QPoint found;
    const int n = CountColourNear(picture, pixel, colour, radius, &found);
    if (n >= count) {
        return ::testing::AssertionSuccess()
               << n << " pixels of " << Describe(picture, pixel, colour, radius) << ", one at "
               << found.x() << ", " << found.y();
    }
    return ::testing::AssertionFailure() << n << " pixels (of at least " << count << ") of "
                                         << Describe(picture, pixel, colour, radius);
}

::testing::AssertionResult HasColourNear(const QImage& picture, QPoint pixel, Rgb colour,
                                         int radius) {
    return HasColourCountNear(picture, pixel, colour, radius, 1);
}
