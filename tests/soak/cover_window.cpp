// A second program's window for the soak to raise over the program it drives and take away
// again, as another application a user switches to would. It reads commands on standard input:
//   show X Y   shows its window, a plain magenta rectangle of 900 x 560, at X, Y where the
//              window system lets a client place it (X11; a Wayland compositor places it
//              itself), raised and asking for the focus
//   hide       hides it
// answering each on standard output ("shown", "hidden") once it has told the window system, and
// ends when its input ends.
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget cover;
    cover.setWindowTitle(QStringLiteral("soak cover"));
    // Big enough to cover the dialog wherever a compositor places it on the soak's screens.
    cover.setFixedSize(900, 560);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 255));
    cover.setPalette(palette);
    cover.setAutoFillBackground(true);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<size_t>(count));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            int x = 0, y = 0;
            if (std::sscanf(line.c_str(), "show %d %d", &x, &y) == 2) {
                cover.move(x, y);
                cover.show();
                cover.raise();
                cover.activateWindow();
                std::puts("shown");
            } else if (line == "hide") {
                cover.hide();
                std::puts("hidden");
            }
            std::fflush(stdout);
        }
    });
    return QApplication::exec();
}
