#pragma once

#include "core/directory.h"
#include "panels/diritemprovider.h"
#include "panels/dirmenuhandler.h"
#include "panels/fileobjectmodel.h"
#include "panels/panelhost.h"

#include <QTreeView>

#include <string>
#include <vector>

class CommandEvent;
class IException;

// A file panel: lists one directory, directories first, and carries out the
// panel commands on its own selection.
//
// A tree view over a flat model (uniform rows, no header), so a listing of
// 100,000 entries makes no widget per entry. The panel keeps an index of its
// objects' paths: a job's FileCreated is checked against the listing at once,
// however many outputs a drop makes. While it changes directory it stops
// repainting rather than hiding, since a hidden widget loses the keyboard
// focus. The cursor is kept in the name column, the only one typing can
// search. Deleted objects are found again by path before they leave the
// listing, because a message box in between lets other posted commands run.
// An IException from a command is shown in a box owned by the panel: let
// through Qt's event dispatch it would end the program.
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

    FileObjectModel* objects() const { return model; }
    DirectoryItemProvider& provider() { return itemProvider; }
    // Rows of the selected objects, in the panel's order.
    std::vector<int> selectedRows() const;
    // The object under a point of the viewport, or null over empty space.
    const FileObject* objectAt(const QPoint& viewportPosition) const;

    // The directory object a drag over the panel would drop on, shown
    // framed; an invalid index for none.
    void setDropTarget(const QModelIndex& index);
    QModelIndex dropTarget() const { return dropTargetIndex; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A drag leaves the panel through its item provider.
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void showListingError(const IException& error);

    RDirectory listing;
    std::string path;
    std::string caption;
    QObject* driveComboBox;
    DirectoryItemProvider itemProvider;
    DirectoryMenuHandler menuHandler;
    PanelHost* mainWindow;
    FileObjectModel* model;
    QPersistentModelIndex dropTargetIndex;
};
