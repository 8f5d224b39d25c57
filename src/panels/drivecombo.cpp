#include "panels/drivecombo.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <utility>

DriveComboBox::DriveComboBox(int id, QWidget* parent)
    : QComboBox(parent)
{
    setObjectName(QString::number(id));
    setEditable(true);
    setFocusPolicy(Qt::StrongFocus);
    // Entering a path changes the panel; it never adds an entry to the list.
    setInsertPolicy(QComboBox::NoInsert);
    // Paths are case-sensitive: no completion may change what was typed.
    setCompleter(nullptr);
    // The list's own key handling, which closes it and takes its current
    // entry, runs after this filter: the box reports Enter once the entry
    // is in the field (activated).
    view()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this] {
        if (std::exchange(enterInList, false))
            emit entered();
    });
}

bool DriveComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // Qt's list takes the entry on the key's shortcut override, before the
    // key itself, which then reaches a closed list.
    const auto type = event->type();
    if (watched == view() && view()->isVisible() && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = view()->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()
            && current.flags().testFlag(Qt::ItemIsEnabled))
            enterInList = true;
    }
    return QComboBox::eventFilter(watched, event);
}

// The entry field is the box's focus proxy the other way round: keys reach
// the box, which hands them to the field itself, past any filter on it.
void DriveComboBox::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QComboBox::keyPressEvent(event);
    if (enter)
        emit entered();
}

void DriveComboBox::setPathText(const std::string& path)
{
    pathBytes = path;
    setEditText(QFile::decodeName(QByteArray::fromStdString(path)));
}

std::string DriveComboBox::pathText() const
{
    const QString text = currentText();
    if (text == QFile::decodeName(QByteArray::fromStdString(pathBytes)))
        return pathBytes;
    // An entry chosen from the list with the keyboard puts the entry's text
    // in the field without passing through setPathText: its bytes are the
    // entry's own.
    const int entry = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entry >= 0)
        return pathAt(entry);
    return QFile::encodeName(text).toStdString();
}

void DriveComboBox::addPath(const std::string& path)
{
    const QByteArray bytes = QByteArray::fromStdString(path);
    addItem(QFile::decodeName(bytes), bytes);
}

std::string DriveComboBox::pathAt(int index) const
{
    const QVariant bytes = itemData(index);
    if (bytes.isValid())
        return bytes.toByteArray().toStdString();
    return QFile::encodeName(itemText(index)).toStdString();
}

int DriveComboBox::lineHeight() const
{
    const QFontMetrics metrics(font());
    return metrics.height() + metrics.descent();
}

QSize DriveComboBox::minimumFromFont() const
{
    const QFontMetrics metrics(font());
    return {16 * metrics.averageCharWidth() + 20, metrics.height() + metrics.descent() + 2};
}

QSize DriveComboBox::calcMinimumSize()
{
    if (view() && view()->isVisible())
        hidePopup();
    return minimumFromFont();
}

QSize DriveComboBox::minimumSizeHint() const
{
    // Qt asks for the minimum whenever it lays the box out; the list closes
    // on the resize that follows (resizeEvent), not here.
    return minimumFromFont();
}

QSize DriveComboBox::sizeHint() const
{
    // As wide as the style wants, as high as the font needs: the panel canvas
    // gives the box a row of its own height, which the box must not widen.
    return {QComboBox::sizeHint().width(), minimumFromFont().height()};
}

int DriveComboBox::listExtent(int rows, int lineHeight, int roomBelowTop)
{
    const int want = (rows + 1) * lineHeight;
    return std::min(want, roomBelowTop);
}

void DriveComboBox::showPopup()
{
    QComboBox::showPopup();
    listShown();
    emit listOpened();
}

void DriveComboBox::listShown()
{
    QWidget* popup = view() ? view()->window() : nullptr;
    if (!popup || popup == window() || !popup->isVisible())
        return;
    const QScreen* where = screen();
    if (!where)
        return;
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    const int room = where->geometry().bottom() + 1 - topLeft.y();
    const int total = listExtent(rows, lineHeight(), room);
    const int listHeight = total - height();
    // Without room for one line below the box, Qt's own placement (above
    // the box) stands.
    if (listHeight < lineHeight())
        return;
    const QRect wanted(popup->x(), topLeft.y() + height(), popup->width(), listHeight);
    if (popup->geometry() != wanted)
        popup->setGeometry(wanted);
}

void DriveComboBox::sizeChanged()
{
    if (view() && view()->isVisible())
        hidePopup();
}

void DriveComboBox::resizeEvent(QResizeEvent* event)
{
    sizeChanged();
    QComboBox::resizeEvent(event);
}
