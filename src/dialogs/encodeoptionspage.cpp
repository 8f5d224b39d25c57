/*
 * Builds the encoder page from its table of bindings, adds the part-size spin button in code
 * beside its label, and keeps that button enabled together with the multi-part check box, both
 * when the page is filled and on each click.
 */
#include "dialogs/encodeoptionspage.h"

#include "core/settings.h"
#include "dialogs/numericspin.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>

#include <algorithm>

namespace {

// The output name is asked for (0) or made from the input name (1, and any
// other value).
const ControlBinding pageBindings[] = {
    bindRadioButton(EncodeOptionsPage::askNameId, options::outputFileName, 0),
    bindRadioButton(EncodeOptionsPage::nameFromInputId, options::outputFileName, 1, ControlBinding::OtherValues::yes),
    bindCheckBox(EncodeOptionsPage::overwriteFilesId, options::encodeOverwriteFiles),
    bindCheckBox(EncodeOptionsPage::multiPartId, options::multiPartOutput),
    bindSpinButton(EncodeOptionsPage::partSizeId, options::maxPartSize),
};

} // namespace

EncodeOptionsPage::EncodeOptionsPage(int id, QWidget* notebook)
    : SettingsPage(id, templateId, notebook, pageBindings),
      multiPart(control<QCheckBox>(multiPartId)),
      partSize(new NumericSpinButton(partSizeId, pageDialog())),
      partSizeLabel(control<QLabel>(partSizeLabelId))
{
    partSize->setArrowRange(0, partSizeArrowMaximum);
    placePartSize();
    // clicked fires only on a user's click, not on setChecked, so FillFromSettings has to set the
    // enabling itself.
    connect(multiPart, &QCheckBox::clicked, this, [this] { selected(multiPartId); });
    FillFromSettings();
}

// The part size stands 5 pixels right of its label, on the label's bottom
// edge, a seventh of the page wide.
void EncodeOptionsPage::placePartSize()
{
    // A page 350 wide gives a spin button 50 wide; the height never drops below 9.
    partSize->setFixedSize(pageDialogSize().width() / 7, std::max(9, partSize->sizeHint().height()));
    partSizeLabel->setBuddy(partSize);
    // In a box layout the button is inserted after the label with a 5-pixel spacer, and the row's
    // own spacing is zeroed so the gap stays exactly 5; without a layout it is placed by hand.
    if (QBoxLayout* row = layoutHolding(partSizeLabel)) {
        const int at = row->indexOf(partSizeLabel);
        row->insertSpacing(at + 1, 5);
        row->insertWidget(at + 2, partSize, 0, Qt::AlignBottom);
        row->setAlignment(partSizeLabel, Qt::AlignBottom);
        row->setSpacing(0);
    } else {
        const QRect label = partSizeLabel->geometry();
        // right() + 1 is the first pixel past the label, giving the 5-pixel gap; bottom() + 1 -
        // height lines up the two bottom edges.
        partSize->move(label.right() + 1 + 5, label.bottom() + 1 - partSize->height());
    }
    // Tab moves from the check box straight to the part size it controls.
    setTabOrder(multiPart, partSize);
}

void EncodeOptionsPage::enablePartSize(bool enable)
{
    partSize->setEnabled(enable);
    partSizeLabel->setEnabled(enable);
}

void EncodeOptionsPage::FillFromSettings()
{
    SettingsPage::FillFromSettings();
    // The enabling follows the stored option, which the base fill has just put into the check box.
    enablePartSize(settings->MultiPartOutput() != 0);
}

bool EncodeOptionsPage::selected(int controlId)
{
    // Clicks on any other control are left to the caller, which sees false.
    if (controlId != multiPartId)
        return false;
    enablePartSize(multiPart->isChecked());
    return true;
}
