/*
 * Catches the command events that reach the drive box through its event filter and handles
 * EnterDirectory by putting the directory it carries into the box, trimmed by boxText; any other
 * event goes on to QObject.
 */
#include "panels/drivecombotexthandler.h"

#include "core/commands.h"
#include "panels/drivecombo.h"
#include "platform/commandevent.h"

DriveComboTextHandler::DriveComboTextHandler(DriveComboBox* box, DirectoryContainer* panel)
    : box(box)
    , panel(panel)
{
}

std::string DriveComboTextHandler::boxText(const std::string& directory)
{
    // Example: "/usr/lib//" gives last = 7 and so "/usr/lib"; "///" has no other character and
    // gives "/"; an empty directory stays empty.
    const auto last = directory.find_last_not_of('/');
    if (last == std::string::npos)
        return directory.empty() ? directory : std::string("/");
    return directory.substr(0, last + 1);
}

bool DriveComboTextHandler::command(const CommandEvent& event)
{
    if (event.commandId() != Command::EnterDirectory)
        return false;
    if (box) {
        const std::string* directory = event.text();
        // A command without text empties the box.
        box->setPathText(boxText(directory ? *directory : std::string()));
    }
    return true;
}

bool DriveComboTextHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == CommandEvent::eventType())
        return command(*static_cast<CommandEvent*>(event));
    return QObject::eventFilter(watched, event);
}
