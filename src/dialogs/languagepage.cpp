#include "dialogs/languagepage.h"

#include "core/commands.h"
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
        languageBox->insertItem(0, QString::fromStdString(name), QByteArray::fromStdString(name));
    shownLanguage = settings->Language();
    languageBox->setEditText(QString::fromStdString(shownLanguage));
}

std::string LanguagePage::chosenLanguage() const
{
    // A name that is no UTF-8 shows with replacement characters; the bytes
    // behind the text shown, or behind the list entry chosen, are kept.
    const QString text = languageBox->currentText();
    if (text == QString::fromStdString(shownLanguage))
        return shownLanguage;
    const int entry = languageBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entry >= 0)
        return languageBox->itemData(entry).toByteArray().toStdString();
    return text.toStdString();
}

void LanguagePage::ApplyToSettings()
{
    const std::string chosen = chosenLanguage();
    if (chosen == shownLanguage) {
        settings->SetLanguage(chosen);
        return;
    }
    // Stored, a name that no language module bears would keep the program
    // from starting again: the language stays, and the page says so.
    if (!isLanguageModule(chosen)) {
        platform::MessageBox(fillText(loadText(noModuleText), {chosen, shownLanguage}), platform::MessageIcon::warning)
            .owner(this)
            .show();
        return;
    }
    settings->SetLanguage(chosen);
    platform::MessageBox(loadText(nextStartText), platform::MessageIcon::information).owner(this).show();
}
