#pragma once

#include <string>

class QObject;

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
