#pragma once

#include <QComboBox>

#include <string>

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
    static int listExtent(int rows, int lineHeight, int roomBelowTop);

signals:
    // Enter in the box: Return or keypad Enter in the entry field, or in the
    // open list, which then has put the entry it closed on into the field.
    // The entry field's focus proxy is the box itself, so real keys reach
    // the box, which hands them to the field directly (past any filter on
    // the field). The arrows on a closed box step its text through the list
    // without changing the panel; Enter then does.
    void entered();
    // The list has opened, by mouse or key. Qt has made the box's current
    // entry the list's selection, whatever the entry field says.
    void listOpened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize minimumFromFont() const;
    int lineHeight() const;

    std::string pathBytes;
    // Enter was pressed in the open list on an entry it will take.
    bool enterInList = false;
};
