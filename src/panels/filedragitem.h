#pragma once

#include <optional>
#include <string>

class DirectoryContainer;
struct FileObject;

// One dragged panel object. At the source it stands for the object that a
// move to another application takes away; at the receiving panel it posts
// the drop of its file.
class FileDragItem {
public:
    explicit FileDragItem(const FileObject& object);
    // The item that a drag's contents text names; none for a text that is
    // not one.
    static std::optional<FileDragItem> fromContents(const std::string& contents);

    // The object's full path, the character 1, then 0 or 1 for a directory.
    std::string contents() const;
    const std::string& fullPath() const { return path; }
    bool isDirectory() const { return directory; }

    // Posts FileDropped with the file to the receiving panel; for the last
    // item of a drop (the final call) also the drop directory and
    // DropComplete. On a directory object the outputs go into that
    // directory, otherwise into the panel's.
    void targetDrop(DirectoryContainer* receiving, const FileObject* droppedOn, bool last) const;
    // The dragged object leaves its source panel. The file itself is left
    // alone: the application that took the move has moved it.
    void sourceDiscard(DirectoryContainer* source) const;

private:
    FileDragItem(std::string fullPath, bool isDirectory);

    std::string path;
    bool directory;
};
