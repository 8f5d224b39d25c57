#pragma once

#include "panels/filedragitem.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

class DirectoryContainer;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

// Drag and drop of a panel's files. A drag carries the panel's files, never
// its directories, in a type of our own that names this process, and as a
// list of file URLs that other applications can take. A drop is acted on
// only when it comes from another panel of this process: it posts the files
// and the directory that receives the outputs to the receiving panel;
// nothing is moved or copied.
//
// The type of our own is "application/x-kestal-panel-objects-PID" (PID: the
// dragging process): the source panel's number on a line, then each item's
// contents text (see FileDragItem) ended by a zero byte. The URLs are
// "file://" with the path's bytes percent-encoded, so names that are no UTF-8
// reach other applications unchanged. Copy and move are offered, copy by
// default.
class DirectoryItemProvider : public QObject {
    Q_OBJECT
public:
    // What a drag from a panel of this process carries.
    struct Dragged {
        int sourcePanel = 0;
        std::vector<FileDragItem> items;
    };

    explicit DirectoryItemProvider(DirectoryContainer* window = nullptr);
    ~DirectoryItemProvider() override;

    // Makes this the item provider of `window`: drags start and drops end
    // here.
    void attachTo(DirectoryContainer* window);

    // The items of a drag that starts on the object at `row`: that object
    // and, when it is selected, the rest of the selection in the panel's
    // order, directories left out.
    std::vector<FileDragItem> provideSourceItems(int row) const;
    // Runs the drag of the object pressed last. False when no drag took
    // place: no object there, or only directories.
    bool startDrag();
    // The end of a drag that `target` took with `action` (no target: another
    // application). A move that another application took leaves the dragged
    // objects out of the panel.
    void dragEnded(const std::vector<FileDragItem>& items, Qt::DropAction action, const QObject* target);

    QMimeData* mimeData(const std::vector<FileDragItem>& items) const;
    // The dragged items, or none when the drag is no drag of this process's
    // panels.
    static std::optional<Dragged> provideTargetItems(const QMimeData* data);
    // Our own type; it names this process.
    static QString mimeType();
    // The first three images stacked, then one more when there are more
    // items, each lying a quarter of its size right of and below the one
    // before; the first on top.
    static QPixmap dragImage(const std::vector<QPixmap>& images);

    // Accepts a drag from another panel of this process as a move; refuses
    // every other (its own panel's, another application's).
    bool provideEnterSupport(QDragMoveEvent* event) const;
    // Posts the drop to the panel, from the last item to the first.
    void drop(QDropEvent* event) const;

    // While an accepted drag moves over the panel: the directory object
    // that would receive the drop is highlighted, and resting within the
    // auto-scroll margin of the top or bottom edge scrolls the panel.
    void trackDrag(const QPoint& viewportPosition);
    void endDragTracking();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Rows of the dragged files: the object at `row` first, then the rest
    // of the selection when it is selected.
    std::vector<int> draggedRows(int row) const;
    bool acceptable(const std::optional<Dragged>& dragged) const;
    // -1 above the panel's top margin, 1 below its bottom one, else 0.
    int scrollDirection() const;
    void scrollStep();
    // Whether a move with the button held would sweep a selection over the
    // rows it passes though the press was on an object that drags nothing.
    bool pressDragsNothing() const;

    DirectoryContainer* panel = nullptr;
    const int serial;  // names this panel in the drags it starts
    QPersistentModelIndex pressed;
    QPoint dragPosition;
    QTimer autoScroll;
};
