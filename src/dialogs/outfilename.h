#pragma once

#include "utility/childhelp.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The question an encode job asks when the user names its output files: the
// output's name (typed or browsed) and whether the following parts are
// numbered from it or asked for again. Ends with 1 (OK) and 3 (skip);
// every other button ends it with its own id (Cancel: 2), as a dialog does
// by default. Built for one question; the caller reads the result, then
// fileName() and autoNumbering(). Its template starts with OK disabled (the
// edit rule would disable it for the empty entry) and the numbering button
// selected. Browse offers names that do not exist yet, since the name is that
// of an output file.
class OutputFileNameDialog : public QDialog, public ChildFrameHelpHandler {
    Q_OBJECT
public:
    enum { templateId = 32934 };
    enum Result { ok = 1, cancel = 2, skip = 3 };
    enum Control {
        sourceLineId = 32943,
        nameEntryId = 32937,
        askAgainButtonId = 32940,
        numberingButtonId = 32938,
        okButtonId = 1,
        cancelButtonId = 2,
        browseButtonId = 332,
        skipButtonId = 334,
    };

    // The default directory ends in "/" (the job's output directory); the
    // source path is the full path of the file being encoded.
    OutputFileNameDialog(QWidget* owner, const std::string& defaultDirectory, const std::string& sourcePath);
    ~OutputFileNameDialog() override;

    // After result 1: the completed name (empty after OK on an empty entry).
    std::string fileName() const { return name; }
    // After result 1: false when the ask-again button was selected.
    bool autoNumbering() const { return numbering != 0; }

    // Carries out a push button's command; false for one it leaves to the
    // dialog's default processing.
    bool command(int id);
    // The edit rule: OK follows the entry's text. False for another control.
    bool edit(int controlId);

    // Escape and closing the window go the way of the Cancel button.
    void reject() override;

private:
    void defaultCommand(int id);

    QLabel* sourceLine;
    QLineEdit* nameEntry;
    QRadioButton* askAgainButton;
    QRadioButton* numberingButton;
    QPushButton* okButton;
    std::string name;
    std::string defaultDirectory;
    int numbering = 1;
};
