#pragma once

#include "dialogs/settingspage.h"

#include <string>

class QComboBox;

// The settings page of the language module. A new language is stored at
// once and takes effect at the next start, which the page says when OK
// changes it. A new name that no language module bears is not stored (the
// next start would fail), and the page says that instead.
//
// The language box is an editable combination box that never adds a typed
// name to its list. Messages 32995 and 32996 are owned by this page, so
// they take the notebook's title.
class LanguagePage : public SettingsPage {
public:
    enum { templateId = 32985 };
    enum Control { languageBoxId = 32989 };
    enum : unsigned long { nextStartText = 32995, noModuleText = 32996 };

    LanguagePage(int id, QWidget* notebook);
    // The language box has no table entry: the list of names, and the
    // message when OK changes the name, are the page's own.
    void FillFromSettings() override;
    void ApplyToSettings() override;
    // The name OK stores: the bytes of the name shown or chosen from the
    // list, or the typed text.
    std::string chosenLanguage() const;

    QComboBox* languageBox;
    // The language the last filling put into the box.
    std::string shownLanguage;
};
