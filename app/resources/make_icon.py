#!/usr/bin/env python3
"""Draws the program's icon, a shaded tube swept along a curve, as 32x32 and 16x16 XPM images of
at most 16 colours. Run it from this folder to regenerate icon_32.xpm and icon_16.xpm."""

import math

# The palette: transparent, an outline, and a ramp of reds from shadow to highlight.
PALETTE = [
    (" ", "None"),
    (".", "#200000"),
    ("a", "#500000"),
    ("b", "#700000"),
    ("c", "#900010"),
    ("d", "#B00020"),
    ("e", "#C83040"),
    ("f", "#E06070"),
    ("g", "#F0A0A8"),
    ("h", "#FFFFFF"),
    ("p", "#800080"),
]
RAMP = "abcdefgh"


def bezier(p, s):
    u = 1 - s
    w = (u * u * u, 3 * s * u * u, 3 * s * s * u, s * s * s)
    return tuple(sum(w[k] * p[k][i] for k in range(4)) for i in range(2))


def draw(size):
    # The trajectory runs from lower left to upper right, bending like the default curve.
    path = [(0.18, 0.85), (0.75, 0.80), (0.20, 0.30), (0.80, 0.16)]
    radius = 0.13
    image = [[" "] * size for _ in range(size)]
    samples = [bezier(path, k / 128) for k in range(129)]
    for y in range(size):
        for x in range(size):
            px, py = (x + 0.5) / size, (y + 0.5) / size
            # The tube's cross-section at a pixel is the one at the nearest point of the path.
            cx, cy = min(samples, key=lambda c: (px - c[0]) ** 2 + (py - c[1]) ** 2)
            dx, dy = (px - cx) / radius, (py - cy) / radius
            d2 = dx * dx + dy * dy
            if d2 > 1.0:
                continue
            if d2 > 0.8:
                image[y][x] = "."
                continue
            nz = math.sqrt(1.0 - d2)
            light = max(0.0, (-0.5 * dx - 0.6 * dy + 0.62 * nz) / 0.96)
            image[y][x] = RAMP[min(len(RAMP) - 1, int(light * len(RAMP)))]
    # The trajectory itself, a thin purple line, where the tube does not cover it.
    for k in range(4 * size + 1):
        x, y = bezier(path, k / (4 * size))
        ix, iy = int(x * size), int(y * size)
        if image[iy][ix] == " ":
            image[iy][ix] = "p"
    return image


def write(size, name):
    image = draw(size)
    used = [(c, v) for c, v in PALETTE if any(c in row for row in image)]
    lines = [f'"{size} {size} {len(used)} 1",']
    lines += [f'"{c} c {v}",' for c, v in used]
    lines += [f'"{"".join(row)}",' for row in image]
    lines[-1] = lines[-1].rstrip(",")
    with open(name, "w") as out:
        out.write("/* XPM */\n")
        out.write(f"static const char* const icon_{size}_xpm[] = {{\n")
        out.write("\n".join(lines))
        out.write("\n};\n")


if __name__ == "__main__":
    write(32, "icon_32.xpm")
    write(16, "icon_16.xpm")
