/*
 * Lets a file panel be both the source and the target of drags, working as an event filter on the
 * panel's viewport. A mouse press records the row under the pointer. startDrag turns that row,
 * plus the rest of the selection when the row is part of it, into file items, packs them both as
 * this program's own MIME type and as a URI list, and runs the drag. On the receiving panel,
 * DragEnter and DragMove parse the own type, accept only items from another panel, frame the
 * directory row under the pointer and scroll near the edges. Drop hands every item to the panel.
 * These steps share the pressed index, the drag position and the scroll timer.
 */
#include "panels/diritemprovider.h"

#include "panels/dircontainer.h"

#include <QByteArray>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

#include <unistd.h>

namespace {

constexpr int dragImageSize = 32;
// Icons are collected while fewer than four are held, so a drag image stacks at most four of them.
constexpr std::size_t stackedImages = 3;
// How often a drag resting at an edge scrolls the panel by one row.
constexpr int autoScrollInterval = 100;

// Each panel gets its own number, so a drag knows the panel it came from
// without holding on to it.
int nextSerial()
{
    // Numbers start at 1 and are never reused, so the first two panels built get 1 and 2.
    static int serial = 0;
    return ++serial;
}

QByteArray uriList(const std::vector<FileDragItem>& items)
{
    // Paths are bytes: percent-encoded as they are, a name that is no UTF-8
    // reaches the other application unchanged.
    QByteArray list;
    for (const FileDragItem& item : items) {
        list += "file://";
        list += QByteArray::fromStdString(item.fullPath()).toPercentEncoding("/");
        list += "\r\n";
    }
    return list;
}

} // namespace

DirectoryItemProvider::DirectoryItemProvider(DirectoryContainer* window)
    : serial(nextSerial())
{
    autoScroll.setInterval(autoScrollInterval);
    connect(&autoScroll, &QTimer::timeout, this, &DirectoryItemProvider::scrollStep);
    if (window != nullptr)
        attachTo(window);
}

DirectoryItemProvider::~DirectoryItemProvider()
{
    if (panel != nullptr)
        panel->viewport()->removeEventFilter(this);
}

// The filter is taken off the old viewport before it goes on the new one, so only one panel feeds
// this provider; null just detaches it.
void DirectoryItemProvider::attachTo(DirectoryContainer* window)
{
    if (panel != nullptr)
        panel->viewport()->removeEventFilter(this);
    panel = window;
    if (panel != nullptr)
        panel->viewport()->installEventFilter(this);
}

// The pressed row comes first. If the selection is {2,5}, pressing 5 gives [5,2], while pressing
// an unselected 7 gives [7]. Directories are then dropped, so pressing a directory outside the
// selection gives nothing. binary_search relies on selectedRows being sorted and unique.
std::vector<int> DirectoryItemProvider::draggedRows(int row) const
{
    std::vector<int> rows;
    const FileObjectModel* objects = panel ? panel->objects() : nullptr;
    if (objects == nullptr || row < 0 || row >= objects->count())
        return rows;
    rows.push_back(row);
    const std::vector<int> selected = panel->selectedRows();
    if (std::binary_search(selected.begin(), selected.end(), row)) {
        for (const int other : selected) {
            if (other != row)
                rows.push_back(other);
        }
    }
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](int dragged) { return objects->object(dragged).isDirectory; }),
               rows.end());
    return rows;
}

std::vector<FileDragItem> DirectoryItemProvider::provideSourceItems(int row) const
{
    std::vector<FileDragItem> items;
    for (const int dragged : draggedRows(row))
        items.emplace_back(panel->objects()->object(dragged));
    return items;
}

bool DirectoryItemProvider::startDrag()
{
    // A press over empty space leaves `pressed` invalid; -1 yields no rows and the drag is
    // refused.
    const std::vector<int> rows = draggedRows(pressed.isValid() ? pressed.row() : -1);
    if (rows.empty())
        return false;
    std::vector<FileDragItem> items;
    std::vector<QPixmap> images;
    for (const int row : rows) {
        items.emplace_back(panel->objects()->object(row));
        if (images.size() <= stackedImages) {
            const QModelIndex icon = panel->objects()->index(row, FileObjectModel::iconColumn);
            images.push_back(panel->objects()->data(icon, Qt::DecorationRole).value<QIcon>().pixmap(dragImageSize));
        }
    }

    // Both guards are checked after exec, whose nested event loop can delete either the panel or
    // the drag.
    const QPointer<DirectoryContainer> source = panel;
    QPointer<QDrag> drag = new QDrag(panel);
    drag->setMimeData(mimeData(items));
    const QPixmap image = dragImage(images);
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(dragImageSize / 2, dragImageSize / 2));
    }
    // Copy is the default action; the target decides whether to take a move.
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // The drag runs its own event loop; the window may have closed meanwhile.
    // Without the drag there is no telling who took it, so nothing leaves.
    if (source.isNull() || drag.isNull())
        return true;
    dragEnded(items, action, drag->target());
    return true;
}

void DirectoryItemProvider::dragEnded(const std::vector<FileDragItem>& items, Qt::DropAction action,
                                      const QObject* target)
{
    // Our own drops move nothing; only another application's move has taken
    // the files away.
    if (action != Qt::MoveAction || target != nullptr)
        return;
    for (const FileDragItem& item : items)
        item.sourceDiscard(panel);
}

QString DirectoryItemProvider::mimeType()
{
    // The process id is part of the type, so a drag from another running instance is not parsed as
    // panel objects; it still carries the URI list.
    return QStringLiteral("application/x-kestal-panel-objects-%1").arg(static_cast<qint64>(getpid()));
}

QMimeData* DirectoryItemProvider::mimeData(const std::vector<FileDragItem>& items) const
{
    // Our type: the source panel's number on a line, then each item's
    // contents text ended by a zero byte, which no path holds.
    QByteArray own = QByteArray::number(serial) + '\n';
    // With serial 2 and the items "a" and "b", the data is "2\na\0b\0".
    for (const FileDragItem& item : items) {
        own += QByteArray::fromStdString(item.contents());
        own += '\0';
    }
    auto* data = new QMimeData;
    data->setData(mimeType(), own);
    data->setData(QStringLiteral("text/uri-list"), uriList(items));
    return data;
}

std::optional<DirectoryItemProvider::Dragged> DirectoryItemProvider::provideTargetItems(const QMimeData* data)
{
    if (data == nullptr || !data->hasFormat(mimeType()))
        return std::nullopt;
    const QByteArray own = data->data(mimeType());
    const auto lineEnd = own.indexOf('\n');
    bool isNumber = false;
    Dragged dragged;
    // When there is no newline, left(-1) gives the whole array; the check below rejects it anyway.
    dragged.sourcePanel = own.left(lineEnd).toInt(&isNumber);
    if (lineEnd < 0 || !isNumber)
        return std::nullopt;
    qsizetype start = lineEnd + 1;
    // A single malformed item, or a last item without its zero byte, rejects the whole drag. "2\n"
    // parses to no items, which acceptable turns away.
    while (start < own.size()) {
        const auto end = own.indexOf('\0', start);
        if (end < 0)
            return std::nullopt;
        auto item = FileDragItem::fromContents(own.mid(start, end - start).toStdString());
        if (!item)
            return std::nullopt;
        dragged.items.push_back(std::move(*item));
        start = end + 1;
    }
    return dragged;
}

QPixmap DirectoryItemProvider::dragImage(const std::vector<QPixmap>& images)
{
    // Each image is offset by a quarter of its own size per step. Four 32-pixel icons sit at 0, 8,
    // 16 and 24, which makes a 56 by 56 stack.
    const std::size_t shown = std::min(images.size(), stackedImages + 1);
    if (shown == 0)
        return {};
    QSize size(0, 0);
    for (std::size_t i = 0; i < shown; ++i) {
        const QSize image = images[i].size();
        const int steps = static_cast<int>(i);
        size = size.expandedTo(QSize(steps * image.width() / 4 + image.width(),
                                     steps * image.height() / 4 + image.height()));
    }
    QPixmap stack(size);
    stack.fill(Qt::transparent);
    QPainter painter(&stack);
    // Drawn from the last image to the first, so the first one lands on top.
    for (std::size_t i = shown; i-- > 0;) {
        const int steps = static_cast<int>(i);
        painter.drawPixmap(steps * images[i].width() / 4, steps * images[i].height() / 4, images[i]);
    }
    return stack;
}

// The serial check turns away drags from this same panel, while a drag from the other panel of
// this process is accepted.
bool DirectoryItemProvider::acceptable(const std::optional<Dragged>& dragged) const
{
    // A panel without a directory has nowhere to put the outputs.
    return dragged && dragged->sourcePanel != serial && !dragged->items.empty() && panel != nullptr
        && !panel->title().empty();
}

bool DirectoryItemProvider::provideEnterSupport(QDragMoveEvent* event) const
{
    if (acceptable(provideTargetItems(event->mimeData()))) {
        // A move is proposed because, on this side, the items are handed over rather than copied.
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    return true;
}

void DirectoryItemProvider::drop(QDropEvent* event) const
{
    const std::optional<Dragged> dragged = provideTargetItems(event->mimeData());
    if (!acceptable(dragged)) {
        event->ignore();
        return;
    }
    // Null when the drop lands on empty space or on a file row.
    const FileObject* droppedOn = panel->objectAt(event->position().toPoint());
    // The items are passed last to first, and only the final call, for the first item, gets true.
    for (std::size_t i = dragged->items.size(); i-- > 0;)
        dragged->items[i].targetDrop(panel, droppedOn, i == 0);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void DirectoryItemProvider::trackDrag(const QPoint& viewportPosition)
{
    dragPosition = viewportPosition;
    const QModelIndex index = panel->indexAt(viewportPosition);
    // Only a directory row becomes the framed target; any other row clears it.
    const bool directory = index.isValid() && panel->objects()->object(index.row()).isDirectory;
    panel->setDropTarget(directory ? index : QModelIndex());
    // The timer runs only while the pointer rests inside an edge margin.
    if (scrollDirection() == 0)
        autoScroll.stop();
    else if (!autoScroll.isActive())
        autoScroll.start();
}

void DirectoryItemProvider::endDragTracking()
{
    autoScroll.stop();
    if (panel != nullptr)
        panel->setDropTarget(QModelIndex());
}

// With a margin of 16, a pointer at y 10 from the top gives -1, and one 10 above the bottom gives
// 1.
int DirectoryItemProvider::scrollDirection() const
{
    const int margin = panel->autoScrollMargin();
    const QRect area = panel->viewport()->rect();
    if (dragPosition.y() - area.top() < margin)
        return -1;
    if (area.bottom() - dragPosition.y() < margin)
        return 1;
    return 0;
}

void DirectoryItemProvider::scrollStep()
{
    QScrollBar* bar = panel->verticalScrollBar();
    const int before = bar->value();
    const int direction = scrollDirection();
    if (direction != 0)
        bar->triggerAction(direction < 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
    // An unchanged value means the list is already at its end, so the timer stops instead of
    // firing for nothing.
    if (bar->value() == before) {
        autoScroll.stop();
        return;
    }
    // Another row now lies under the resting pointer.
    trackDrag(dragPosition);
}

bool DirectoryItemProvider::pressDragsNothing() const
{
    return pressed.isValid() && draggedRows(pressed.row()).empty();
}

bool DirectoryItemProvider::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // The object under the pointer when a drag starts is the one pressed.
        const auto* press = static_cast<QMouseEvent*>(event);
        // Recorded on every press, including presses that never start a drag.
        pressed = panel->indexAt(press->position().toPoint());
        break;
    }
    case QEvent::MouseMove:
        // Qt's view would turn the move after a drag that carried nothing
        // into a sweep selecting every row passed; a press on directories
        // keeps the selection it made.
        if ((static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) && pressDragsNothing())
            return true;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        provideEnterSupport(move);
        if (move->isAccepted())
            trackDrag(move->position().toPoint());
        else
            endDragTracking();
        // Returning true keeps these events from the view's own drag handling, so only this filter
        // accepts or ignores them.
        return true;
    }
    case QEvent::DragLeave:
        endDragTracking();
        return true;
    case QEvent::Drop:
        endDragTracking();
        drop(static_cast<QDropEvent*>(event));
        return true;
    default:
        break;
    }
    // Every other event, including the press just recorded, goes on to the view.
    return QObject::eventFilter(watched, event);
}
