#include "dialogs/encodeoptionspage.h"

#include "core/settings.h"
#include "dialogs/numericspin.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>

EncodeOptionsPage::EncodeOptionsPage(int id, QWidget* notebook)
    : SettingsPage(id, templateId, notebook),
      askName(control<QRadioButton>(askNameId)),
      nameFromInput(control<QRadioButton>(nameFromInputId)),
      overwriteFiles(control<QCheckBox>(overwriteFilesId)),
      multiPart(control<QCheckBox>(multiPartId)),
      partSize(new NumericSpinButton(partSizeId, pageDialog())),
      partSizeLabel(control<QLabel>(partSizeLabelId))
{
    PlacePartSize();
    connect(multiPart, &QCheckBox::clicked, this, [this] { selected(multiPartId); });
    FillFromSettings();
}

// The part size stands 5 pixels right of its label, on the label's bottom
// edge, a seventh of the page wide.
void EncodeOptionsPage::PlacePartSize()
{
    partSize->setFixedSize(pageDialogSize().width() / 7, std::max(9, partSize->sizeHint().height()));
    partSizeLabel->setBuddy(partSize);
    if (QBoxLayout* row = layoutHolding(partSizeLabel)) {
        const int at = row->indexOf(partSizeLabel);
        row->insertSpacing(at + 1, 5);
        row->insertWidget(at + 2, partSize, 0, Qt::AlignBottom);
        row->setAlignment(partSizeLabel, Qt::AlignBottom);
        row->setSpacing(0);
    } else {
        const QRect label = partSizeLabel->geometry();
        partSize->move(label.right() + 1 + 5, label.bottom() + 1 - partSize->height());
    }
    setTabOrder(multiPart, partSize);
}

void EncodeOptionsPage::EnablePartSize(bool enable)
{
    partSize->setEnabled(enable);
    partSizeLabel->setEnabled(enable);
}

void EncodeOptionsPage::FillFromSettings()
{
    (settings->OutputFileName() == 0 ? askName : nameFromInput)->setChecked(true);
    overwriteFiles->setChecked(settings->EncodeOverwriteFiles() != 0);
    multiPart->setChecked(settings->MultiPartOutput() != 0);
    partSize->setArrowRange(0, partSizeArrowMaximum);
    partSize->showNumber(settings->MaxPartSize());
    EnablePartSize(settings->MultiPartOutput() != 0);
}

void EncodeOptionsPage::ApplyToSettings()
{
    settings->SetOutputFileName(askName->isChecked() ? 0 : 1);
    settings->SetEncodeOverwriteFiles(overwriteFiles->isChecked() ? 1 : 0);
    settings->SetMultiPartOutput(multiPart->isChecked() ? 1 : 0);
    // As typed, also while the field is disabled.
    settings->SetMaxPartSize(static_cast<std::uint32_t>(partSize->typedValue()));
}

bool EncodeOptionsPage::selected(int controlId)
{
    if (controlId != multiPartId)
        return false;
    EnablePartSize(multiPart->isChecked());
    return true;
}
