#pragma once

#include "dialogs/settingspage.h"

class NumericSpinButton;
class QCheckBox;
class QLabel;

// The settings page of the encoder: who names the output files, overwriting
// them, and multi-part output with its part size in kilobytes. The part
// size can be changed only while multi-part output is ticked.
//
// The part size spin button stands in its label's row, 5 pixels after the
// label on the same bottom edge, a seventh of the page wide, as high as the
// style's spin box (9 pixels cannot show a digit). Digits and a leading minus
// can be typed; arrows and Up/Down move within 0 to 1000, from outside that
// range to its nearer end; OK stores the typed number read with the settings
// file's conversion (empty: 0, above 2147483647: 2147483647), also while the
// field is disabled.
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
    void placePartSize();
    void enablePartSize(bool enable);
};
