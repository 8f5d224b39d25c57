/*
 * Builds a drag item from a panel object, turns it into contents text (the path, the separator,
 * then '0' or '1') and reads it back. It also posts a drop's commands to the receiving panel and
 * takes a moved file's rows out of its source panel.
 */
#include "panels/filedragitem.h"

#include "core/commands.h"
#include "panels/dircontainer.h"
#include "platform/commandevent.h"

#include <utility>

namespace {

constexpr char contentsSeparator = '\x01';

} // namespace

FileDragItem::FileDragItem(const FileObject& object)
    : FileDragItem(object.fullPath, object.isDirectory)
{
}

FileDragItem::FileDragItem(std::string fullPath, bool isDirectory)
    : path(std::move(fullPath)), directory(isDirectory)
{
}

std::optional<FileDragItem> FileDragItem::fromContents(const std::string& contents)
{
    // A name may hold the separator itself; the flag is the one character
    // after the last of them.
    const auto separator = contents.rfind(contentsSeparator);
    // The path must not be empty and the flag must be the final character. For "ab", the
    // separator, then "1", the separator is at 2 and the size is 4, so it is accepted.
    if (separator == std::string::npos || separator == 0 || separator + 2 != contents.size())
        return std::nullopt;
    const char flag = contents[separator + 1];
    if (flag != '0' && flag != '1')
        return std::nullopt;
    return FileDragItem(contents.substr(0, separator), flag == '1');
}

std::string FileDragItem::contents() const
{
    std::string text = path;
    text += contentsSeparator;
    text += directory ? '1' : '0';
    return text;
}

void FileDragItem::targetDrop(DirectoryContainer* receiving, const FileObject* droppedOn, bool last) const
{
    if (receiving == nullptr)
        return;
    // Every item posts its file. Only the last one adds the drop directory and then DropComplete,
    // so the panel has all the files before the drop ends.
    postCommand(receiving, Command::FileDropped, path);
    if (!last)
        return;
    // The outputs go to the panel's title, or to the title followed by the directory object's name
    // and '/'.
    std::string dropDirectory = receiving->title();
    if (droppedOn != nullptr && droppedOn->isDirectory) {
        dropDirectory += droppedOn->name;
        dropDirectory += '/';
    }
    postCommand(receiving, Command::DropDirectorySet, dropDirectory);
    postCommand(receiving, Command::DropComplete);
}

void FileDragItem::sourceDiscard(DirectoryContainer* source) const
{
    // Directory objects never leave the panel.
    if (source == nullptr || directory)
        return;
    FileObjectModel* objects = source->objects();
    std::vector<int> rows;
    // Rows are collected in ascending order, as removeObjects needs. Every file row with this path
    // is taken.
    for (int row = 0; row < objects->count(); ++row) {
        if (!objects->object(row).isDirectory && objects->object(row).fullPath == path)
            rows.push_back(row);
    }
    objects->removeObjects(rows);
}
