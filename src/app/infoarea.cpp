/*
 * Shows the current status message or, when none is showing, a stored default text, and repaints
 * whenever either changes.
 */
#include "app/infoarea.h"

InfoArea::InfoArea(QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("0"));
    setSizeGripEnabled(false);
    connect(this, &QStatusBar::messageChanged, this, [this] { update(); });
}

void InfoArea::setDefaultText(const QString& text)
{
    defaultText_ = text;
    update();
}

QString InfoArea::text() const
{
    const QString message = currentMessage();
    // An empty message counts as no message, so clearing it brings the default text back.
    return message.isEmpty() ? defaultText_ : message;
}
