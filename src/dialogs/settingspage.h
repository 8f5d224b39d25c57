#pragma once

#include "dialogs/dialogframe.h"
#include "utility/childhelp.h"

#include <QDialog>
#include <QScrollArea>

class QBoxLayout;


// One page of the settings notebook: a scrollable view port whose view is a
// page dialog built from a template of the language module. The page dialog
// lives inside the notebook, so it passes the keys a dialog would take
// itself (Enter, Escape) on to the settings dialog around it.
class SettingsPage : public QScrollArea, public ChildFrameHelpHandler {
public:
    // IAccessError when the language module lacks the template.
    SettingsPage(int id, unsigned long templateId, QWidget* notebook);
    ~SettingsPage() override;

    QDialog* pageDialog() const { return dialog; }
    // The page dialog's own size: its template's, grown where the fonts need
    // more room. The notebook and the settings dialog are sized from it.
    QSize pageDialogSize() const { return dialogSize; }

    // The control of the page dialog with that id; IAccessError without it.
    template <typename T>
    T* control(int id) const
    {
        return dialogs::FindControl<T>(dialog, id);
    }

    // The box layout of the page dialog that holds the widget, or null.
    QBoxLayout* layoutHolding(QWidget* widget) const;

private:
    class PageDialog;
    QDialog* dialog;
    QSize dialogSize;
};
