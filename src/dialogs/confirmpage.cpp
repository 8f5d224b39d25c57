#include "dialogs/confirmpage.h"

namespace {

// The exit modes: 0 always asks, 2 never does; 1, and any other value, asks
// while decode jobs run.
const ControlBinding pageBindings[] = {
    bindRadioButton(ConfirmPage::exitAlwaysId, options::confirmExit, 0),
    bindRadioButton(ConfirmPage::exitWhileDecodingId, options::confirmExit, 1, ControlBinding::OtherValues::yes),
    bindRadioButton(ConfirmPage::exitNeverId, options::confirmExit, 2),
    bindCheckBox(ConfirmPage::confirmDeleteId, options::confirmFileDelete),
};

} // namespace

ConfirmPage::ConfirmPage(int id, QWidget* notebook) : SettingsPage(id, templateId, notebook, pageBindings)
{
    FillFromSettings();
}
