#pragma once

#include <QObject>

class DirectoryContainer;
class DriveComboBox;

// Turns what the user does in the two drive and path boxes into changes of
// their panels' directories: Enter in a box, and the choice of a list entry
// in two clicks. After each such action the window is to lay itself out
// anew (relayoutRequested).
class DriveComboInputHandler : public QObject {
    Q_OBJECT
public:
    // How a mouse button event reached a drive box.
    enum class MouseAction { press, click, release, doubleClick };

    DriveComboInputHandler(DriveComboBox* leftBox, DirectoryContainer* leftPanel, DriveComboBox* rightBox,
                           DirectoryContainer* rightPanel);

    // Starts watching both boxes, their entry fields and their lists, and
    // takes their Enter.
    void attach();

    // Enter in a box: its panel changes to the box's text. True for the
    // two boxes' ids, false for any other.
    bool enter(int controlId);
    // The two-click choice of a list entry (see the .cpp). Always false, so
    // the box handles the click too.
    bool mouseClicked(DriveComboBox* box, Qt::MouseButton button, MouseAction action);

    // A first click has preselected a list entry; the next click takes one.
    bool secondClickPending() const { return awaitingSecondClick; }

signals:
    void relayoutRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first click: selects the entry equal to the box's text, or none.
    void preselect(DriveComboBox* box);
    DriveComboBox* boxOf(QObject* watched) const;
    DirectoryContainer* panelOf(const DriveComboBox* box) const;

    DriveComboBox* leftBox;
    DirectoryContainer* leftPanel;
    DriveComboBox* rightBox;
    DirectoryContainer* rightPanel;
    // One flag for both boxes: a first click on one box may be followed by
    // the second on the other.
    bool awaitingSecondClick = false;
};
