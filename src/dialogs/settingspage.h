#pragma once

#include "dialogs/dialogframe.h"
#include "dialogs/settingsbinding.h"
#include "utility/childhelp.h"

#include <QDialog>
#include <QScrollArea>

#include <map>
#include <span>
#include <string>

class QBoxLayout;

// One page of the settings notebook: a scrollable view port whose view is a
// page dialog built from a template of the language module. The page dialog
// lives inside the notebook, so it passes the keys a dialog would take
// itself (Enter, Escape) on to the settings dialog around it.
//
// The view is a QDialog set into a QScrollArea as a plain child widget, so
// ChildFrameHelpHandler still takes it as a frame; Escape and closing the
// window are Cancel. The help window is not associated with each page dialog:
// a second F1 shortcut in one window would make both ambiguous, and the help
// window is found through the page's parents anyway. The template is loaded
// without a parent and then put into the page dialog, because QUiLoader gives
// an embedded form's layout no margins. The view port is no tab stop: it
// shows no focus.
//
// The page's binding table names each control that shows one option;
// filling and applying walk it. A page with a control of its own kind (the
// language list) adds that part to both.
class SettingsPage : public QScrollArea, public ChildFrameHelpHandler {
public:
    // IAccessError when the language module lacks the template. The table
    // outlives the page (a page's own static table).
    SettingsPage(int id, unsigned long templateId, QWidget* notebook,
                 std::span<const ControlBinding> bindings = {});
    ~SettingsPage() override;

    // Sets the page's controls from `settings`; IAccessError when a control
    // of the table is missing from the page.
    virtual void FillFromSettings();
    // Copies the page's controls into `settings`.
    virtual void ApplyToSettings();
    std::span<const ControlBinding> bindings() const { return table; }

    QDialog* pageDialog() const { return dialog; }
    // The page dialog's own size: its template's, grown where the fonts need
    // more room. The notebook and the settings dialog are sized from it.
    QSize pageDialogSize() const { return dialogSize; }

    // The control of the page dialog with that id; IAccessError without it.
    template <typename T>
    T* control(int id) const
    {
        return dialogs::findControl<T>(dialog, id);
    }

    // The box layout of the page dialog that holds the widget, or null.
    QBoxLayout* layoutHolding(QWidget* widget) const;

private:
    class PageDialog;
    // Whether the radio button stands for the option: `matches` tells it of
    // the buttons of the same option.
    template <typename Matches>
    bool standsFor(const ControlBinding& button, Matches matches) const;

    QDialog* dialog;
    QSize dialogSize;
    std::span<const ControlBinding> table;
    // The bytes each entry field was last filled with, by control id.
    std::map<int, std::string> textsShown;
};
