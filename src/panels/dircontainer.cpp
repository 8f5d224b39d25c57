#include "panels/dircontainer.h"

#include "core/commands.h"
#include "core/language.h"
#include "core/settings.h"
#include "platform/commandevent.h"
#include "platform/dosfs.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <unordered_set>

namespace {

constexpr int iconColumnWidth = 22;

} // namespace

DirectoryContainer::DirectoryContainer(unsigned long id, QWidget* parent, PanelHost* mainWindow,
                                       QObject* driveComboBox, const std::string& caption)
    : QTreeView(parent)
    , caption(caption)
    , driveComboBox(driveComboBox)
    , itemProvider(this)
    , menuHandler(this)
    , mainWindow(mainWindow)
    , model(new FileObjectModel(this))
{
    setObjectName(QString::number(id));
    setVisible(false);
    setModel(model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DragDrop);
    setFocusPolicy(Qt::StrongFocus);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    // Every row has the same height; without this a long listing would be
    // measured row by row.
    setUniformRowHeights(true);
    header()->hide();
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(FileObjectModel::iconColumn, QHeaderView::Fixed);
    header()->resizeSection(FileObjectModel::iconColumn, iconColumnWidth);

    // The cursor stays in the name column: type-to-find searches the
    // current column, and Tab into the panel would leave it on the icons.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && current.column() != FileObjectModel::nameColumn)
            selectionModel()->setCurrentIndex(current.siblingAtColumn(FileObjectModel::nameColumn),
                                              QItemSelectionModel::NoUpdate);
    });

    viewport()->installEventFilter(&menuHandler);
    installEventFilter(&menuHandler);
    connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid())
            model->object(index.row()).open(this);
    });
}

DirectoryContainer::~DirectoryContainer()
{
    viewport()->removeEventFilter(&menuHandler);
    removeEventFilter(&menuHandler);
}

void DirectoryContainer::startDrag(Qt::DropActions)
{
    itemProvider.startDrag();
}

void DirectoryContainer::show(bool visible)
{
    setIconSize(QSize(16, 16));
    setVisible(visible);
}

int DirectoryContainer::ChangeDirectory(const std::string& newPath)
{
    const bool wasVisible = isVisible();
    const std::string oldPath = path;
    // Held still rather than hidden while it is refilled, so the panel
    // keeps the keyboard focus.
    if (wasVisible)
        setUpdatesEnabled(false);

    model->replaceAll({});
    path = newPath;
    AppendBackslash(path);

    int result = FillFromDirectory(path);
    if (result == 0) {
        path = oldPath;
        // A panel whose first directory failed has none to go back to; it
        // stays empty rather than listing "/" under an empty directory.
        if (!oldPath.empty())
            FillFromDirectory(oldPath);
    }
    if (wasVisible)
        setUpdatesEnabled(true);
    viewport()->update();
    return result;
}

int DirectoryContainer::FillFromDirectory(const std::string& directory)
{
    try {
        listing.ReadDirectory(directory);
    } catch (const IException& error) {
        showListingError(error);
        return 0;
    }
    const RDirectory::EntrySet entries = listing.Entries();
    std::vector<FileObject> filled;
    filled.reserve(entries.size());
    for (const DirectoryEntry& entry : entries)
        filled.emplace_back(entry.name, directory, entry.isDirectory);
    model->replaceAll(std::move(filled));
    return 1;
}

void DirectoryContainer::showListingError(const IException& error)
{
    platform::MessageBox::failure(error)
        .owner(mainWindow ? mainWindow->ownerWindow() : nullptr, mainWindow ? mainWindow->ownerTitle() : std::string())
        .fixed()
        .show();
}

bool DirectoryContainer::event(QEvent* event)
{
    if (event->type() == CommandEvent::eventType()) {
        // An exception must not leave through Qt's event dispatch, which
        // would end the program: a language module without one of the
        // panel's texts is told to the user and the command is dropped.
        try {
            if (command(*static_cast<CommandEvent*>(event)))
                return true;
        } catch (const IException& error) {
            platform::showException(error, this, caption);
            return true;
        }
    }
    return QTreeView::event(event);
}

bool DirectoryContainer::command(const CommandEvent& event)
{
    QObject* mainWindowObject = mainWindow ? mainWindow->ownerWindow() : nullptr;
    const std::string* text = event.text();

    switch (event.commandId()) {
    case Command::EnterDirectory: {
        std::string target = path;
        const std::string name = text ? *text : std::string();
        if (name == "..") {
            while (!target.empty() && target.back() == '/')
                target.pop_back();
            const auto slash = target.rfind('/');
            if (slash != std::string::npos)
                target.erase(slash);
        } else {
            target += name;
        }
        if (ChangeDirectory(target) == 1 && driveComboBox != nullptr)
            postCommand(driveComboBox, Command::EnterDirectory, path);
        return true;
    }
    case Command::FileDropped:
    case Command::DropComplete:
        postCommand(mainWindowObject, event.id(), event.payload());
        return true;
    case Command::DropDirectorySet: {
        const std::string directory = text ? *text : std::string();
        if (mainWindow)
            mainWindow->setDropDirectory(directory);
        // The main window also gets it in line with the batch, so a batch
        // of the other panel queued meanwhile cannot change its target.
        postCommand(mainWindowObject, Command::DropDirectorySet, directory);
        return true;
    }
    case Command::FileCreated: {
        // Only a full path names a file of this panel's directory; a bare
        // name would give a panel without a directory a relative object.
        const auto slash = text ? text->rfind('/') : std::string::npos;
        if (slash == std::string::npos)
            return true;
        const std::string directory = text->substr(0, slash + 1);
        const std::string name = text->substr(slash + 1);
        if (name.empty() || directory != path || model->containsPath(directory + name))
            return true;
        model->append(FileObject(name, path, false));
        return true;
    }
    case Command::ProcessSelected: {
        if (mainWindow)
            mainWindow->setDropDirectory(path);
        postCommand(mainWindowObject, Command::DropDirectorySet, path);
        for (const int row : selectedRows()) {
            const FileObject& entry = model->object(row);
            if (!entry.isDirectory)
                postCommand(mainWindowObject, Command::FileDropped, entry.fullPath);
        }
        postCommand(mainWindowObject, Command::DropComplete);
        return true;
    }
    case Command::DeleteSelected: {
        const bool confirm = settings == nullptr || settings->ConfirmFileDelete() != 0;
        if (!confirm) {
            DeleteSelectedFiles();
            return true;
        }
        long long files = 0;
        for (const int row : selectedRows())
            files += model->object(row).isDirectory ? 0 : 1;
        if (files == 0)
            return true;
        const platform::MessageResult answer = platform::MessageBox(fillText(loadText(3014), files),
                                                                    platform::MessageIcon::warning)
                                                   .owner(this, caption)
                                                   .buttons(platform::MessageButtons::okCancel, 2)
                                                   .fixed()
                                                   .show();
        if (answer == platform::MessageResult::ok)
            DeleteSelectedFiles();
        return true;
    }
    case Command::RefreshDirectory:
        ChangeDirectory(path);
        return true;
    default:
        return false;
    }
}

void DirectoryContainer::DeleteSelectedFiles()
{
    // The files to delete are taken at the start. Deleted objects leave the
    // panel together, before each failure message and at the end, so that
    // removing many objects of a long listing stays quick and the panel is
    // up to date whenever a message shows. They are found again by path:
    // while a message is open, posted commands may change the listing.
    std::vector<std::string> paths;
    for (const int row : selectedRows()) {
        if (!model->object(row).isDirectory)
            paths.push_back(model->object(row).fullPath);
    }
    std::unordered_set<std::string> deleted;
    const auto removeDeleted = [&] {
        if (deleted.empty())
            return;
        std::vector<int> rows;
        for (int row = 0; row < model->count(); ++row) {
            const FileObject& entry = model->object(row);
            if (!entry.isDirectory && deleted.count(entry.fullPath) != 0)
                rows.push_back(row);
        }
        model->removeObjects(rows);
        deleted.clear();
    };

    for (const std::string& fullPath : paths) {
        const unsigned long rc = platform::DosDelete(fullPath);
        if (rc == platform::ReturnCode::noError) {
            deleted.insert(fullPath);
            continue;
        }
        removeDeleted();
        platform::MessageBox(fillText(loadText(32875), std::vector<std::string>{fullPath, std::to_string(rc)}),
                             platform::MessageIcon::error)
            .owner(this)
            .fixed()
            .show();
    }
    removeDeleted();
}

std::vector<int> DirectoryContainer::selectedRows() const
{
    std::vector<int> rows;
    if (selectionModel() == nullptr)
        return rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void DirectoryContainer::setDropTarget(const QModelIndex& index)
{
    if (QModelIndex(dropTargetIndex) == index)
        return;
    dropTargetIndex = index;
    viewport()->update();
}

void DirectoryContainer::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (!dropTargetIndex.isValid())
        return;
    // The row is framed the way the style marks a drop onto an item.
    QStyleOption option;
    option.initFrom(this);
    const QRect icon = visualRect(dropTargetIndex.sibling(dropTargetIndex.row(), FileObjectModel::iconColumn));
    const QRect name = visualRect(dropTargetIndex.sibling(dropTargetIndex.row(), FileObjectModel::nameColumn));
    option.rect = icon.united(name).adjusted(0, 0, -1, -1);
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &option, &painter, this);
}

const FileObject* DirectoryContainer::objectAt(const QPoint& viewportPosition) const
{
    const QModelIndex index = indexAt(viewportPosition);
    return index.isValid() ? &model->object(index.row()) : nullptr;
}
