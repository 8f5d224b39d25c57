#pragma once

#include "utility/childhelp.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// The question asked when an output file exists already: overwrite it (OK
// with an empty name), write to another name (OK with a name, typed or
// browsed), skip this output (3) or cancel (2). Built for one question; the
// caller reads result() of exec() and newFileName(), then destroys it.
class OverwriteDialog : public QDialog, public ChildFrameHelpHandler {
    Q_OBJECT
public:
    enum { templateId = 330 };
    enum Result { ok = 1, cancel = 2, skip = 3 };
    enum Control {
        existingLineId = 331,
        sourceLineId = 316,
        nameEntryId = 335,
        okButtonId = 1,
        cancelButtonId = 2,
        browseButtonId = 332,
        skipButtonId = 334,
    };

    // Both paths are full paths. The owner is the window the dialog is
    // centred over and whose help window serves it.
    OverwriteDialog(QWidget* owner, const std::string& existingPath, const std::string& sourcePath);
    ~OverwriteDialog() override;

    // After result 1: empty to overwrite, else the full name to write instead.
    std::string newFileName() const { return newName; }

    // Carries out a push button's command; false for one it does not know.
    bool command(int id);

    // Escape and closing the window cancel, as the Cancel button does.
    void reject() override;

private:
    QLabel* existingLine;
    QLabel* sourceLine;
    QLineEdit* nameEntry;
    QPushButton* okButton;
    QPushButton* skipButton;
    QPushButton* cancelButton;
    std::string newName;
    std::string directory;
};
