// Writes the program's icon, kept as XPM source, as the PNG files that desktops look up:
//   icon_to_png OUT_16.png OUT_32.png
#include <QImage>

#include <cstdio>

#include "app/resources/icon_16.xpm"
#include "app/resources/icon_32.xpm"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_to_png OUT_16.png OUT_32.png\n");
        return 2;
    }
    const bool ok =
        QImage(icon_16_xpm).save(argv[1], "PNG") && QImage(icon_32_xpm).save(argv[2], "PNG");
    if (!ok) {
        std::fprintf(stderr, "icon_to_png: cannot write %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
