#pragma once

#include "dialogs/settingspage.h"

// The settings page of the decoder: confirm the file order of several parts,
// overwrite existing outputs, delete the parts after a complete decode.
class DecodeOptionsPage : public SettingsPage {
public:
    enum { templateId = 100 };
    enum Control { confirmFileOrderId = 102, overwriteFilesId = 101, deleteSourceId = 103 };

    DecodeOptionsPage(int id, QWidget* notebook);
};
