/*
 * Turns a menu resource's text into a MenuItem tree, and that tree into Qt menu entries. parseMenu
 * reads one item per line and finds each item's parent from its tab indentation. loadMenu reads
 * the resource from a module and, on failure, names the menu and module in the error. fillMenu and
 * fillMenuBar pass the tree to addItems, which recurses into submenus and connects each command
 * action to post its id to the target.
 */
#include "widgets/menus.h"

#include "platform/commandevent.h"
#include "platform/iexception.h"
#include "platform/resourcelibrary.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <cstdlib>

namespace platform {
namespace {

IAccessError malformed(std::size_t lineNumber, const std::string& why)
{
    return IAccessError("Menu resource line " + std::to_string(lineNumber) + " " + why + ".", 13);
}

QString toQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Serves both QMenu and QMenuBar. An item that is neither a separator nor a command becomes a
// submenu, filled by recursion, even when it has no items.
template <typename Container>
void addItems(Container* container, const std::vector<MenuItem>& items, QObject* commandTarget)
{
    for (const MenuItem& item : items) {
        if (item.separator) {
            container->addSeparator();
        } else if (item.commandId == 0) {
            QMenu* submenu = container->addMenu(toQString(item.text));
            addItems(submenu, item.submenu, commandTarget);
        } else {
            QAction* action = container->addAction(toQString(item.text));
            const unsigned long id = item.commandId;
            action->setObjectName(QString::number(id));
            action->setProperty("commandId", QVariant::fromValue<qulonglong>(id));
            // The target is the context: the connection goes with it.
            QPointer<QObject> target = commandTarget;
            QObject::connect(action, &QAction::triggered, commandTarget, [target, id] {
                if (target)
                    postCommand(target.data(), id);
            });
        }
    }
}

} // namespace

std::vector<MenuItem> parseMenu(const std::string& content)
{
    std::vector<MenuItem> top;
    // The chain of open submenus: path[d] is the item list at depth d.
    std::vector<std::vector<MenuItem>*> path{&top};
    for (const auto& [lineNumber, line] : resourceLines(content)) {
        std::size_t depth = 0;
        while (depth < line.size() && line[depth] == '\t')
            ++depth;
        // After a top-level command such as "Open<TAB>101", path holds only the top list, so a
        // line with one tab throws. After a bare "File" line, path has two entries, so one tab is
        // allowed.
        if (depth >= path.size())
            throw malformed(lineNumber, "is indented deeper than the submenu it belongs to");
        // Cutting path back closes every submenu deeper than this line when the indentation
        // returns to a shallower level.
        path.resize(depth + 1);
        const std::string body = line.substr(depth);

        MenuItem item;
        if (body == "-") {
            item.separator = true;
        } else {
            const std::size_t tab = body.find('\t');
            item.text = body.substr(0, tab);
            if (item.text.empty())
                throw malformed(lineNumber, "has no text");
            if (tab != std::string::npos) {
                const std::string number = body.substr(tab + 1);
                char* numberEnd = nullptr;
                item.commandId = std::strtoul(number.c_str(), &numberEnd, 10);
                // Rejects an empty number, trailing characters (for example "12x", where numberEnd
                // stops at 'x'), zero, and anything above 0xFFFF.
                if (number.empty() || *numberEnd != '\0' || item.commandId == 0 || item.commandId > 0xFFFF)
                    throw malformed(lineNumber, "has no valid command id");
            }
        }
        // Pushing onto list can move its items, but path was cut back to this depth first, so no
        // pointer into those items remains. The new pointer refers to the item just added.
        std::vector<MenuItem>& list = *path.back();
        list.push_back(std::move(item));
        if (!list.back().separator && list.back().commandId == 0)
            path.push_back(&list.back().submenu);
    }
    return top;
}

std::vector<MenuItem> loadMenu(const ResourceLibrary& library, unsigned long menuId)
{
    const std::string name = "menus/" + std::to_string(menuId) + ".txt";
    try {
        return parseMenu(library.readResource(name));
    } catch (IAccessError& error) {
        error.addText("Menu " + std::to_string(menuId) + " of resource module " + library.moduleName()
                      + " cannot be loaded: " + error.text());
        throw;
    }
}

void fillMenu(QMenu* menu, const ResourceLibrary& library, unsigned long menuId, QObject* commandTarget)
{
    addItems(menu, loadMenu(library, menuId), commandTarget);
}

void fillMenuBar(QMenuBar* menuBar, const ResourceLibrary& library, unsigned long menuId, QObject* commandTarget)
{
    addItems(menuBar, loadMenu(library, menuId), commandTarget);
}

} // namespace platform
