#pragma once

#include "dialogs/settingspage.h"

class NumericSpinButton;
class QCheckBox;
class QLabel;

// The settings page of the encoder: who names the output files, overwriting
// them, and multi-part output with its part size in kilobytes. The part
// size can be changed only while multi-part output is ticked.
class EncodeOptionsPage : public SettingsPage {
public:
    enum { templateId = 32941 };
    enum Control {
        askNameId = 32920,
        nameFromInputId = 32921,
        overwriteFilesId = 32922,
        multiPartId = 32926,
        partSizeId = 1,
        partSizeLabelId = 32927,
    };
    static constexpr int partSizeArrowMaximum = 1000;

    EncodeOptionsPage(int id, QWidget* notebook);
    // The table, then the part size enabled with multi-part output.
    void FillFromSettings() override;
    // A click on a button of the page; true for the multi-part check box,
    // which enables or disables the part size with it.
    bool selected(int controlId);

    QCheckBox* multiPart;
    NumericSpinButton* partSize;
    QLabel* partSizeLabel;

private:
    void PlacePartSize();
    void EnablePartSize(bool enable);
};
