// The look the windows share: Times New Roman at a point size of the 96-dpi design, labels
// that show their text as it stands (a "&" included) and are placed in absolute pixels.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

// Times New Roman at the given design point size, as pixels at 96 dpi so that text and the
// pixel places of the controls keep their proportions on any screen.
QFont timesFont(double points, bool bold = false, bool italic = false);

// A label at its place: plain text (no mnemonic, no markup), word-wrapped inside its width,
// aligned to the top as the design draws it, horizontally as given.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place,
                  Qt::Alignment horizontal);

void setTextColour(QWidget* widget, const QColor& colour);

// White background with a thin sunken border, as the summary and file name labels have.
void setWhiteBox(QLabel* label);

// What a window's outer size holds beyond its client area, in pixels at 96 dpi: the border on
// each side, the title bar and the menu bar.
struct WindowFrame {
    int border = 0;
    int titleBar = 0;
    int menuBar = 0;
};

// The client area of a window: its outer size less its frame.
constexpr QSize clientSize(const QSize& outer, const WindowFrame& frame) {
    return {outer.width() - 2 * frame.border,
            outer.height() - 2 * frame.border - frame.titleBar - frame.menuBar};
}

// Moves a window so that its outer size (title bar included) is centred on the screen.
void centreOnScreen(QWidget* window, const QSize& outerSize);
