#pragma once

#include <QStatusBar>

// The information line along the bottom of the main window: a status bar
// without size grip, which QMainWindow places below the client. It shows the
// message of the moment, or its default text (string 3000) when there is
// none; a TextPaintHandler paints it.
class InfoArea : public QStatusBar {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    explicit InfoArea(QWidget* parent = nullptr);

    void setDefaultText(const QString& text);
    QString text() const;

private:
    QString defaultText_;
};
