#pragma once

#include <QFont>
#include <QRect>

// The main window is laid out in dialog units, converted to pixels from the dialog font's
// metrics as dialog templates do: with the font's average character width w and height h,
// x pixels = dlu * w / 4 and y pixels = dlu * h / 8, rounded to the nearest pixel.
class DialogUnits {
public:
    // The base units of `font`: the rounded average width of the 52 Latin letters and the height.
    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseWidth, int baseHeight) : m_baseWidth(baseWidth), m_baseHeight(baseHeight) {}
    int X(int dlu) const;
    int Y(int dlu) const;
    QRect Rect(int x, int y, int width, int height) const;

    int BaseWidth() const { return m_baseWidth; }
    int BaseHeight() const { return m_baseHeight; }

private:
    int m_baseWidth;
    int m_baseHeight;
};
