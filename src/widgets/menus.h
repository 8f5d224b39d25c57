#pragma once

#include <string>
#include <vector>

class QMenu;
class QMenuBar;
class QObject;

namespace platform {

class ResourceLibrary;

// One item of a menu resource: a command, a separator, or a submenu.
struct MenuItem {
    std::string text;            // with '&' before the mnemonic letter
    unsigned long commandId = 0; // 0 for separators and submenus
    bool separator = false;
    std::vector<MenuItem> submenu;
};

// A menu resource is the file "menus/<id>.txt" of a module: one item per
// line as TEXT<TAB>COMMAND ID; a line with a text and no id opens a submenu
// of the lines below it that are indented one tab deeper; "-" is a
// separator; lines starting with '#' and empty lines are skipped. A line
// that does not fit throws IAccessError, like a broken resource.
std::vector<MenuItem> parseMenu(const std::string& content);

// The menu with that id; IAccessError when the module lacks it.
std::vector<MenuItem> loadMenu(const ResourceLibrary& library, unsigned long menuId);

// Adds the items of a menu resource. Choosing an item posts a CommandEvent
// with its id (no payload) to the command target; each action carries its
// command id as its object name and its "commandId" property.
void fillMenu(QMenu* menu, const ResourceLibrary& library, unsigned long menuId, QObject* commandTarget);
void fillMenuBar(QMenuBar* menuBar, const ResourceLibrary& library, unsigned long menuId, QObject* commandTarget);

} // namespace platform
