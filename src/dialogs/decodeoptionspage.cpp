#include "dialogs/decodeoptionspage.h"

#include "core/settings.h"

#include <QCheckBox>

DecodeOptionsPage::DecodeOptionsPage(int id, QWidget* notebook)
    : SettingsPage(id, templateId, notebook),
      confirmFileOrder(control<QCheckBox>(confirmFileOrderId)),
      overwriteFiles(control<QCheckBox>(overwriteFilesId)),
      deleteSource(control<QCheckBox>(deleteSourceId))
{
    FillFromSettings();
}

void DecodeOptionsPage::FillFromSettings()
{
    confirmFileOrder->setChecked(settings->DecodeConfirmFileOrder() != 0);
    overwriteFiles->setChecked(settings->DecodeOverwriteFiles() != 0);
    deleteSource->setChecked(settings->DecodeDeleteSource() != 0);
}

void DecodeOptionsPage::ApplyToSettings()
{
    settings->SetDecodeConfirmFileOrder(confirmFileOrder->isChecked() ? 1 : 0);
    settings->SetDecodeOverwriteFiles(overwriteFiles->isChecked() ? 1 : 0);
    settings->SetDecodeDeleteSource(deleteSource->isChecked() ? 1 : 0);
}
