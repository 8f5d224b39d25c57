#pragma once

#include <string>

class QWidget;

// What a file panel needs of the main window. The main window implements
// it; tests give a fake.
class PanelHost {
public:
    virtual ~PanelHost() = default;

    // Where the outputs of the next batch go.
    virtual void setDropDirectory(const std::string& directory) = 0;
    // The main window itself: it receives the FileDropped, DropDirectorySet
    // and DropComplete posts, and owns the listing error box.
    virtual QWidget* ownerWindow() const = 0;
    // Its title-bar text, the title of the listing error box.
    virtual std::string ownerTitle() const = 0;
};
