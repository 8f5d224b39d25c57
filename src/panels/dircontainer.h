#pragma once

#include "core/directory.h"
#include "platform/widgets/fileicons.h"

#include <QAbstractTableModel>
#include <QTreeView>

#include <string>
#include <vector>

class CommandEvent;
class QContextMenuEvent;

// What a file panel needs of the main window. The main window implements
// it; tests give a fake.
class PanelHost {
public:
    virtual ~PanelHost() = default;

    // Where the outputs of the next batch go.
    virtual void setDropDirectory(const std::string& directory) = 0;
    // The main window itself: it receives the FileDropped, DropDirectorySet
    // and DropComplete posts, and owns the listing error box.
    virtual QWidget* Window() const = 0;
    // Its title-bar text, the title of the listing error box.
    virtual std::string Title() const = 0;
};

// One entry shown in a panel. Names and paths are bytes as the file system
// gives them; they become text only on screen.
struct FileObject {
    FileObject(std::string name, const std::string& directory, bool isDirectory);

    // Opening a directory object asks its panel to enter it; opening a file
    // does nothing.
    void open(QObject* container) const;

    std::string name;
    bool isDirectory;
    std::string fullPath;  // the panel's directory (with its "/") and the name
};

// The objects of one panel in the panel's order: an icon column and a
// read-only name column.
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
    mutable FileIcons icons;
};

// Shows the panel's pop-up menu (resource 4006) when the pointer is over an
// object, or from the keyboard on the object with the cursor; over empty
// space there is none. The menu's commands go to the panel and act on its
// selection. Installed on the panel's viewport and on the panel.
class DirectoryMenuHandler : public QObject {
    Q_OBJECT
public:
    explicit DirectoryMenuHandler(class DirectoryContainer* panel);

    // True when it showed the menu.
    bool makePopUpMenu(QContextMenuEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class DirectoryContainer* panel;
};

// A file panel: lists one directory, directories first, and carries out the
// panel commands on its own selection.
class DirectoryContainer : public QTreeView {
    Q_OBJECT
public:
    DirectoryContainer(unsigned long id, QWidget* parent, PanelHost* mainWindow,
                       QObject* driveComboBox, const std::string& caption);
    ~DirectoryContainer() override;

    // Small icons in the details view, then shown or hidden as asked.
    void show(bool visible);
    using QTreeView::show;

    // Lists `newPath` (completed with a "/") and makes it the panel's
    // directory. When it cannot be listed the error is shown, the panel goes
    // back to the directory it showed before, and the result is 0.
    int ChangeDirectory(const std::string& newPath);
    // Lists `directory` into the panel; 0 (after showing why) when it cannot
    // be read, 1 otherwise.
    int FillFromDirectory(const std::string& directory);

    // Carries out a posted command; false for an id the panel does not know.
    bool command(const CommandEvent& event);
    void DeleteSelectedFiles();

    // The panel's directory with its trailing "/": read back by the main
    // window and the drop target as the panel's directory.
    const std::string& title() const { return path; }
    const std::string& Caption() const { return caption; }

    FileObjectModel* objects() const { return model; }
    // Rows of the selected objects, in the panel's order.
    std::vector<int> selectedRows() const;
    // The object under a point of the viewport, or null over empty space.
    const FileObject* objectAt(const QPoint& viewportPosition) const;

protected:
    bool event(QEvent* event) override;

private:
    void showListingError(const class IException& error);

    RDirectory listing;
    std::string path;
    std::string caption;
    QObject* driveComboBox;
    DirectoryMenuHandler menuHandler;
    PanelHost* mainWindow;
    FileObjectModel* model;
};
