#include "dialogs/confirmpage.h"

#include "core/settings.h"

#include <QCheckBox>
#include <QRadioButton>

ConfirmPage::ConfirmPage(int id, QWidget* notebook)
    : SettingsPage(id, templateId, notebook),
      exitAlways(control<QRadioButton>(exitAlwaysId)),
      exitWhileDecoding(control<QRadioButton>(exitWhileDecodingId)),
      exitNever(control<QRadioButton>(exitNeverId)),
      confirmDelete(control<QCheckBox>(confirmDeleteId))
{
    FillFromSettings();
}

void ConfirmPage::FillFromSettings()
{
    const std::uint8_t mode = settings->ConfirmExit();
    (mode == 0 ? exitAlways : mode == 2 ? exitNever : exitWhileDecoding)->setChecked(true);
    confirmDelete->setChecked(settings->ConfirmFileDelete() != 0);
}

void ConfirmPage::ApplyToSettings()
{
    settings->SetConfirmExit(exitAlways->isChecked() ? 0 : exitNever->isChecked() ? 2 : 1);
    settings->SetConfirmFileDelete(confirmDelete->isChecked() ? 1 : 0);
}
