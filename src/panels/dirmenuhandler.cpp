#include "panels/dirmenuhandler.h"

#include "core/language.h"
#include "panels/dircontainer.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"
#include "widgets/menus.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

DirectoryMenuHandler::DirectoryMenuHandler(DirectoryContainer* panel)
    : panel(panel)
{
}

bool DirectoryMenuHandler::makePopUpMenu(QContextMenuEvent* event)
{
    QPoint where = event->globalPos();
    const FileObject* object = nullptr;
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // From the keyboard the request names the object with the cursor,
        // and the menu opens on it.
        const QModelIndex current = panel->currentIndex();
        if (current.isValid()) {
            object = &panel->objects()->object(current.row());
            where = panel->viewport()->mapToGlobal(panel->visualRect(current).center());
        }
    } else {
        object = panel->objectAt(event->pos());
    }
    if (object == nullptr || languageLibrary == nullptr)
        return false;
    auto* menu = new QMenu(panel);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    try {
        platform::fillMenu(menu, *languageLibrary, 4006, panel);
    } catch (const IException& error) {
        delete menu;
        platform::showException(error, panel);
        return false;
    }
    menu->popup(where);
    return true;
}

bool DirectoryMenuHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == panel) {
        // Qt turns only the menu key into a keyboard request; Shift+F10,
        // the other key for it, is turned into one here.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), panel->mapToGlobal(QPoint()),
                                      key->modifiers());
            makePopUpMenu(&request);
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu) {
        // A mouse request reaches the viewport (a point of it); one from the
        // keyboard (the menu key, Shift+F10) reaches the panel itself.
        auto* request = static_cast<QContextMenuEvent*>(event);
        const bool fromKeyboard = request->reason() == QContextMenuEvent::Keyboard;
        if (fromKeyboard == (watched == panel) && makePopUpMenu(request))
            return true;
    }
    return QObject::eventFilter(watched, event);
}
