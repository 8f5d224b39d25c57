/*
 * Builds the output-name question from its template and answers it. The constructor finds the
 * controls, routes every push button with a numeric object name to command, and ties the name
 * entry to the edit rule that enables OK. On OK, command completes the typed name against the
 * default directory and checks it before ending the dialog. Skip ends with 3, Browse fills the
 * entry, and any other button falls to defaultCommand, which ends the dialog with that button's
 * id.
 */
#include "dialogs/outfilename.h"

#include "dialogs/dialogframe.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

OutputFileNameDialog::OutputFileNameDialog(QWidget* owner, const std::string& directory,
                                           const std::string& sourcePath)
    : QDialog(owner)
{
    dialogs::loadDialogTemplate(this, templateId);
    sourceLine = dialogs::findControl<QLabel>(this, sourceLineId);
    nameEntry = dialogs::findControl<QLineEdit>(this, nameEntryId);
    askAgainButton = dialogs::findControl<QRadioButton>(this, askAgainButtonId);
    numberingButton = dialogs::findControl<QRadioButton>(this, numberingButtonId);
    okButton = dialogs::findControl<QPushButton>(this, okButtonId);

    dialogs::serveWithOwnersHelp(this, owner, *this);
    // Every push button of the template is a command: the known ones are
    // carried out here, the rest end the dialog with their id.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        bool numeric = false;
        const int id = button->objectName().toInt(&numeric);
        // A button whose object name is no number is not a command and gets no handler.
        if (!numeric)
            continue;
        connect(button, &QPushButton::clicked, this, [this, id] {
            if (!command(id))
                defaultCommand(id);
        });
    }
    // Each change of the entry runs the edit rule, so OK is enabled or disabled as the user types.
    connect(nameEntry, &QLineEdit::textChanged, this, [this] { edit(nameEntryId); });

    // Kept for command, which completes a relative typed name against it only when OK is pressed.
    defaultDirectory = directory;
    dialogs::fillTemplateLine(sourceLine, sourcePath);
    adjustSize();
    dialogs::centreOver(this, owner);
}

OutputFileNameDialog::~OutputFileNameDialog() = default;

bool OutputFileNameDialog::edit(int controlId)
{
    if (controlId != nameEntryId)
        return false;
    // Not completed: a relative name is checked against the current
    // directory, the way the name is typed so far.
    const std::string text = dialogs::dropTrailingSeparators(QFile::encodeName(nameEntry->text()).toStdString());
    // Trailing separators are dropped before checking. An empty entry, or a name checked as a
    // directory, leaves OK disabled.
    okButton->setEnabled(!text.empty() && dialogs::checkTypedName(text) != dialogs::TypedNameCheck::directory);
    return true;
}

bool OutputFileNameDialog::command(int id)
{
    switch (id) {
    case okButtonId: {
        name = QFile::encodeName(nameEntry->text()).toStdString();
        // An empty entry skips completion and checking, so OK ends with 1 and fileName() empty.
        if (!name.empty()) {
            name = dialogs::completeTypedName(name, defaultDirectory);
            const dialogs::TypedNameCheck check = dialogs::checkTypedName(name);
            // A refused name keeps the dialog open, with focus back on the entry.
            if (check != dialogs::TypedNameCheck::accepted) {
                dialogs::showTypedNameRefusal(this, check);
                nameEntry->setFocus();
                return true;
            }
        }
        // Only the ask-again button gives 0; with neither radio button checked, numbering stays 1.
        numbering = askAgainButton->isChecked() ? 0 : 1;
        done(ok);
        return true;
    }
    case browseButtonId:
        dialogs::browseIntoEntry(this, nameEntry);
        return true;
    case skipButtonId:
        done(skip);
        return true;
    default:
        return false;
    }
}

void OutputFileNameDialog::defaultCommand(int id)
{
    // The button's id becomes the result: Cancel's id 2 gives result 2.
    done(id);
}

void OutputFileNameDialog::reject()
{
    defaultCommand(cancelButtonId);
}
