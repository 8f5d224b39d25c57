#pragma once

#include "dialogs/settingspage.h"

// The settings page of the confirmations: when to ask before Kestal ends,
// and whether to ask before a panel deletes files.
class ConfirmPage : public SettingsPage {
public:
    enum { templateId = 127 };
    enum Control { exitAlwaysId = 131, exitWhileDecodingId = 130, exitNeverId = 132, confirmDeleteId = 136 };

    ConfirmPage(int id, QWidget* notebook);
};
