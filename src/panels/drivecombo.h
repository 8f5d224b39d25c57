#pragma once

#include "platform/widgets/splitcanvas.h"

#include <QComboBox>
#include <QObject>

#include <string>

class CommandEvent;
class DirectoryContainer;

// The drive and path box above a file panel: an editable combo box whose
// text is the panel's directory and whose list holds one entry per drive.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(int id, QWidget* parent = nullptr);

    // List lines shown below the entry field while the list is open.
    int rows = 10;

    // The box's smallest size from its font: 16 average characters plus 20
    // pixels wide, one line plus a descent plus 2 pixels high. Closes the
    // list when it is open, as any relayout of the box does.
    QSize calcMinimumSize();
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // Sizes the open list so that box and list together are `rows` + 1
    // lines high, never reaching below the bottom of the screen.
    void listShown();
    // A box whose size changes closes its list.
    void sizeChanged();

    void showPopup() override;

    // Paths are bytes; the box shows them as text and keeps the bytes, so a
    // name that is no valid text in the locale survives the trip.
    void setPathText(const std::string& path);
    // The path the entry field names: the bytes last set when the text is
    // still theirs, the bytes of the list entry it shows, else the typed
    // text in the locale's encoding.
    std::string pathText() const;
    void addPath(const std::string& path);
    std::string pathAt(int index) const;

    // Box and list together: (rows + 1) lines, at most the room between the
    // box's top edge and the bottom of the screen.
    static int ListExtent(int rows, int lineHeight, int roomBelowTop);

signals:
    // The left button opened the list. Qt opens the list on the press and
    // gives the release to the list, so this press stands for the click.
    void listOpenedByMouse();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QSize minimumFromFont() const;
    int lineHeight() const;

    std::string pathBytes;
};

// The split canvas that holds the two panels side by side. It repaints
// itself with all its children at the next layout after a child's size, a
// share or the orientation changed, so no stale parts of a panel remain.
//
// Qt events mapped onto the layout notifications: a LayoutRequest, a child
// added or removed (a child's size rules changed: 0x004); a resize of the
// canvas or a move of the split bar (the shares and the children's sizes
// change: 0x080). The canvas's layout is the splitter's own, run on a resize, a
// LayoutRequest and after a split-bar move.
class PanelSplitCanvas : public platform::SplitCanvas {
    Q_OBJECT
public:
    enum LayoutAttribute : unsigned long {
        childSizeChanged = 0x004,
        sharesChanged = 0x080,
        orientationChanged = 0x100,
    };

    explicit PanelSplitCanvas(int id, QWidget* parent = nullptr);

    bool childLayoutChanged = false;

    void setLayoutDistorted(unsigned long on, unsigned long off);
    void layout();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// Keeps a drive and path box's text in step with its panel: handles the
// EnterDirectory command the panel posts to the box after each change.
// Installed as an event filter on the box.
class DriveComboTextHandler : public QObject {
    Q_OBJECT
public:
    DriveComboTextHandler(DriveComboBox* box, DirectoryContainer* panel);

    // True for EnterDirectory (also without a box), false for any other id.
    bool command(const CommandEvent& event);

    // The panel's directory as the box shows it: without trailing
    // separators, except that the root stays "/".
    static std::string BoxText(const std::string& directory);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DriveComboBox* box;
    DirectoryContainer* panel;
};
