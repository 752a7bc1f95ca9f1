/*
 * Stateless helpers that style and place the windows' widgets. setTextColour and setWhiteBox each
 * copy the palette, change only their own roles and set it back, so both can be applied to one
 * label in either order.
 */
#include "ui/WindowLook.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <cmath>

QFont timesFont(double points, bool bold, bool italic) {
    QFont font(QStringLiteral("Times New Roman"));
    // A point is 1/72 inch: 12 points give 16 pixels, and 10 points give 13 (13.33 rounded).
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place,
                  Qt::Alignment horizontal) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // File names and settings can hold "&" or "<": always shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setGeometry(place);
    return label;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // Labels draw their text in WindowText, buttons in ButtonText; setting both serves either.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

void setWhiteBox(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
    // A child widget does not paint its own background by default, so the white would not show.
    label->setAutoFillBackground(true);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
}

void centreOnScreen(QWidget* window, const QSize& outerSize) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window->move(area.x() + (area.width() - outerSize.width()) / 2,
                 area.y() + (area.height() - outerSize.height()) / 2);
}
