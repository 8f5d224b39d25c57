/*
 * Binds the two start-directory entry fields to their options and keeps pointers to them, which
 * the Browse buttons fill through fieldOf.
 */
#include "dialogs/directorypage.h"

#include <QLineEdit>

namespace {

const ControlBinding pageBindings[] = {
    bindEntryField(DirectoryPage::leftDirFieldId, options::defaultLeftDir),
    bindEntryField(DirectoryPage::rightDirFieldId, options::defaultRightDir),
};

} // namespace

DirectoryPage::DirectoryPage(int id, QWidget* notebook)
    : SettingsPage(id, templateId, notebook, pageBindings),
      leftDirField(control<QLineEdit>(leftDirFieldId)),
      rightDirField(control<QLineEdit>(rightDirFieldId))
{
    FillFromSettings();
}

QLineEdit* DirectoryPage::fieldOf(int browseId) const
{
    // Any id other than leftBrowseId, rightBrowseId among them, maps to the right field.
    return browseId == leftBrowseId ? leftDirField : rightDirField;
}
