#pragma once

#include "dialogs/settingspage.h"

class QLineEdit;

// The first settings page: the start directories of the two panels, each
// with a Browse button. The settings dialog answers the Browse buttons.
class DirectoryPage : public SettingsPage {
public:
    enum { templateId = 120 };
    enum Control { leftDirFieldId = 121, leftBrowseId = 122, rightDirFieldId = 123, rightBrowseId = 124 };

    DirectoryPage(int id, QWidget* notebook);
    // The field a Browse button fills.
    QLineEdit* fieldOf(int browseId) const;

    QLineEdit* leftDirField;
    QLineEdit* rightDirField;
};
