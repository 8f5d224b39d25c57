/*
 * Joins the directory and the name into the full path without adding a separator, and lets a
 * directory entry post EnterDirectory with its name.
 */
#include "panels/fileobject.h"

#include "core/commands.h"
#include "platform/commandevent.h"

#include <utility>

FileObject::FileObject(std::string name, const std::string& directory, bool isDirectory)
    : name(std::move(name)), isDirectory(isDirectory)
{
    fullPath.reserve(directory.size() + this->name.size());
    fullPath = directory;
    fullPath += this->name;
}

void FileObject::open(QObject* container) const
{
    if (isDirectory)
        postCommand(container, Command::EnterDirectory, name);
}
