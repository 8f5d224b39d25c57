#pragma once

#include <QObject>

#include <string>

class CommandEvent;
class DirectoryContainer;
class DriveComboBox;

// Keeps a drive and path box's text in step with its panel: handles the
// EnterDirectory command the panel posts to the box after each change.
// Installed as an event filter on the box.
class DriveComboTextHandler : public QObject {
    Q_OBJECT
public:
    DriveComboTextHandler(DriveComboBox* box, DirectoryContainer* panel);

    // True for EnterDirectory (also without a box), false for any other id.
    bool command(const CommandEvent& event);

    // The panel's directory as the box shows it: without trailing
    // separators, except that the root stays "/".
    static std::string boxText(const std::string& directory);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DriveComboBox* box;
    DirectoryContainer* panel;
};
