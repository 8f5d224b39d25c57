#pragma once

#include <QObject>

class DirectoryContainer;
class QContextMenuEvent;

// Shows the panel's pop-up menu (resource 4006) when the pointer is over an
// object, or from the keyboard on the object with the cursor; over empty
// space there is none. The menu's commands go to the panel and act on its
// selection. Installed on the panel's viewport and on the panel.
class DirectoryMenuHandler : public QObject {
    Q_OBJECT
public:
    explicit DirectoryMenuHandler(DirectoryContainer* panel);

    // True when it showed the menu.
    bool makePopUpMenu(QContextMenuEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DirectoryContainer* panel;
};
