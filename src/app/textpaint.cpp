#include "app/textpaint.h"

#include <QEvent>
#include <QFont>
#include <QPaintEvent>
#include <QPainter>
#include <QVariant>
#include <QWidget>

TextPaintHandler::TextPaintHandler(QWidget* window)
    : window(window)
{
}

bool TextPaintHandler::paintWindow(QPaintEvent*)
{
    if (!window)
        return true;
    const int w = window->width();
    const int h = window->height();
    const QString text = window->property("text").toString();

    QPainter painter(window);
    // The whole area: filled pale gray, edged by a white line one pixel wide.
    painter.setPen(Qt::white);
    painter.setBrush(paleGray());
    painter.drawRect(0, 0, w - 1, h - 1);

    if (!text.isEmpty()) {
        QFont font(QStringLiteral("Helv"), 10);
        font.setStyleHint(QFont::SansSerif);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The baseline stands 5 pixels above the bottom row.
        painter.drawText(QPoint(3, h - 1 - 5), text);
    }
    return true;
}

bool TextPaintHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == window)
        return paintWindow(static_cast<QPaintEvent*>(event));
    return QObject::eventFilter(watched, event);
}
