/*
 * Holds a panel's objects as a flat table with an icon column and a name column. A set of full
 * paths is kept beside the list, so containsPath needs no scan. replaceAll, append and
 * removeObjects each change list and set together inside Qt's reset, insert or remove
 * notifications, so views see consistent counts.
 */
#include "panels/fileobjectmodel.h"

#include <QFile>

#include <algorithm>

FileObjectModel::FileObjectModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int FileObjectModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has rows: no object has children.
    return parent.isValid() ? 0 : count();
}

int FileObjectModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant FileObjectModel::data(const QModelIndex& index, int role) const
{
    // A row beyond the list, left in a stale index, gives no data.
    if (!index.isValid() || index.row() >= count())
        return {};
    const FileObject& entry = object(index.row());
    if (index.column() == iconColumn && role == Qt::DecorationRole)
        return icons.icon(entry.name, entry.isDirectory);
    if (index.column() == nameColumn && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return QFile::decodeName(QByteArray::fromStdString(entry.name));
    return {};
}

Qt::ItemFlags FileObjectModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

bool FileObjectModel::containsPath(const std::string& fullPath) const
{
    return paths.count(fullPath) != 0;
}

void FileObjectModel::replaceAll(std::vector<FileObject> newObjects)
{
    beginResetModel();
    objects = std::move(newObjects);
    paths.clear();
    for (const FileObject& entry : objects)
        paths.insert(entry.fullPath);
    endResetModel();
}

void FileObjectModel::append(FileObject entry)
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    paths.insert(entry.fullPath);
    objects.push_back(std::move(entry));
    endInsertRows();
}

void FileObjectModel::removeObjects(const std::vector<int>& rows)
{
    // From the back, one run of neighbouring rows at a time, so the rows
    // still to be removed keep their numbers.
    std::size_t end = rows.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        // The rows must be ascending. Example with {2, 3, 7}: the first pass finds that 3 is not
        // 6, so it removes row 7 alone; the second extends from 3 back to 2 and removes rows 2 to
        // 3 in one notification.
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        const int first = rows[begin];
        const int last = rows[end - 1];
        beginRemoveRows(QModelIndex(), first, last);
        for (int row = first; row <= last; ++row)
            paths.erase(paths.find(object(row).fullPath));
        objects.erase(objects.begin() + first, objects.begin() + last + 1);
        endRemoveRows();
        end = begin;
    }
}
