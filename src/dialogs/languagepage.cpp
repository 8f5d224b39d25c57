#include "dialogs/languagepage.h"

#include "core/language.h"
#include "core/settings.h"
#include "platform/messagebox.h"

#include <QComboBox>

LanguagePage::LanguagePage(int id, QWidget* notebook)
    : SettingsPage(id, templateId, notebook),
      languageBox(control<QComboBox>(languageBoxId))
{
    FillFromSettings();
}

void LanguagePage::FillFromSettings()
{
    // Each name goes on top of the ones before it: the list shows the
    // available names once each, in descending order.
    languageBox->clear();
    for (const std::string& name : settings->Languages())
        languageBox->insertItem(0, QString::fromStdString(name));
    shownLanguage = settings->Language();
    languageBox->setEditText(QString::fromStdString(shownLanguage));
}

void LanguagePage::ApplyToSettings()
{
    const std::string chosen = languageBox->currentText().toStdString();
    settings->SetLanguage(chosen);
    if (chosen == shownLanguage)
        return;
    platform::MessageBox(LoadText(nextStartText), platform::MessageIcon::information).owner(this).show();
}
