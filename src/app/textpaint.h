#pragma once

#include <QColor>
#include <QObject>

class QPaintEvent;
class QWidget;

// Paints a one-line text area itself: a pale gray field with a white
// one-pixel edge and the area's text (its "text" property) in black, 10 pt
// "Helv" or, where there is no such font, the default sans-serif at 10 pt.
// Installed as an event filter on the area; it takes every paint event.
// Qt has no process-wide default pen and fill, so the painter sets white and
// pale gray (RGB 204,204,204) itself; "Helv" is asked for with a sans-serif
// style hint, which fontconfig answers with its default sans-serif font.
class TextPaintHandler : public QObject {
    Q_OBJECT
public:
    explicit TextPaintHandler(QWidget* window);

    // Paints the area and returns true (handled). Without a window it
    // draws nothing and still answers handled.
    bool paintWindow(QPaintEvent* event);

    static QColor paleGray() { return {204, 204, 204}; }
    static QColor darkGray() { return {128, 128, 128}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window;
};
