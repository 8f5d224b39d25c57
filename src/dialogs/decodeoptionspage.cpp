/*
 * Binds the decoder page's three check boxes to their options and fills them from the settings
 * when the page is built.
 */
#include "dialogs/decodeoptionspage.h"

namespace {

const ControlBinding pageBindings[] = {
    bindCheckBox(DecodeOptionsPage::confirmFileOrderId, options::decodeConfirmFileOrder),
    bindCheckBox(DecodeOptionsPage::overwriteFilesId, options::decodeOverwriteFiles),
    bindCheckBox(DecodeOptionsPage::deleteSourceId, options::decodeDeleteSource),
};

} // namespace

DecodeOptionsPage::DecodeOptionsPage(int id, QWidget* notebook) : SettingsPage(id, templateId, notebook, pageBindings)
{
    FillFromSettings();
}
