#pragma once

#include "panels/fileobject.h"
#include "widgets/fileicons.h"

#include <QAbstractTableModel>

#include <string>
#include <unordered_set>
#include <vector>

// The objects of one panel in the panel's order: an icon column and a
// read-only name column. An icon is made only when its row is painted, so a
// long listing costs no icon per entry off screen.
class FileObjectModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { iconColumn = 0, nameColumn = 1 };

    explicit FileObjectModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const FileObject& object(int row) const { return objects[static_cast<std::size_t>(row)]; }
    int count() const { return static_cast<int>(objects.size()); }
    bool containsPath(const std::string& fullPath) const;

    void replaceAll(std::vector<FileObject> newObjects);
    void append(FileObject object);
    // Removes the objects at the given rows (ascending, no repeats).
    void removeObjects(const std::vector<int>& rows);

private:
    std::vector<FileObject> objects;
    // The objects' full paths, so that a job's new file is looked up at once
    // however long the listing (thousands of outputs arrive one by one).
    std::unordered_multiset<std::string> paths;
    mutable FileIcons icons;
};
