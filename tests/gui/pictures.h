#pragma once

// Reading back what a viewport drew, and looking for colours in the picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QSize>

// The framebuffer the current context draws into, `size` pixels from its lower-left corner, top row
// first.
QImage ReadBackPicture(QSize size);

// An RGB colour read back from a picture.
struct Rgb {
    int r, g, b;
};
Rgb PixelAt(const QImage& picture, QPoint pixel);
// Whether a pixel within `radius` of `pixel` has exactly this colour; either way the message
// says where it looked, what it found at the centre, and where the colour is if it is there.
::testing::AssertionResult HasColourNear(const QImage& picture, QPoint pixel, Rgb colour,
                                         int radius);
// Whether at least `count` pixels within `radius` of `pixel` have exactly this colour.
::testing::AssertionResult HasColourCountNear(const QImage& picture, QPoint pixel, Rgb colour,
                                              int radius, int count);
