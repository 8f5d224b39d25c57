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
    dialogs::LoadDialogTemplate(this, templateId);
    sourceLine = dialogs::FindControl<QLabel>(this, sourceLineId);
    nameEntry = dialogs::FindControl<QLineEdit>(this, nameEntryId);
    askAgainButton = dialogs::FindControl<QRadioButton>(this, askAgainButtonId);
    numberingButton = dialogs::FindControl<QRadioButton>(this, numberingButtonId);
    okButton = dialogs::FindControl<QPushButton>(this, okButtonId);

    dialogs::ServeWithOwnersHelp(this, owner, *this);
    // Every push button of the template is a command: the known ones are
    // carried out here, the rest end the dialog with their id.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        bool numeric = false;
        const int id = button->objectName().toInt(&numeric);
        if (!numeric)
            continue;
        connect(button, &QPushButton::clicked, this, [this, id] {
            if (!command(id))
                defaultCommand(id);
        });
    }
    connect(nameEntry, &QLineEdit::textChanged, this, [this] { edit(nameEntryId); });

    defaultDirectory = directory;
    dialogs::FillTemplateLine(sourceLine, sourcePath);
    adjustSize();
    dialogs::CentreOver(this, owner);
}

OutputFileNameDialog::~OutputFileNameDialog() = default;

bool OutputFileNameDialog::edit(int controlId)
{
    if (controlId != nameEntryId)
        return false;
    // Not completed: a relative name is checked against the current
    // directory, the way the name is typed so far.
    const std::string text = dialogs::DropTrailingSeparators(QFile::encodeName(nameEntry->text()).toStdString());
    okButton->setEnabled(!text.empty() && dialogs::CheckTypedName(text) != dialogs::TypedNameCheck::directory);
    return true;
}

bool OutputFileNameDialog::command(int id)
{
    switch (id) {
    case okButtonId: {
        name = QFile::encodeName(nameEntry->text()).toStdString();
        if (!name.empty()) {
            name = dialogs::CompleteTypedName(name, defaultDirectory);
            const dialogs::TypedNameCheck check = dialogs::CheckTypedName(name);
            if (check != dialogs::TypedNameCheck::accepted) {
                dialogs::ShowTypedNameRefusal(this, check);
                nameEntry->setFocus();
                return true;
            }
        }
        numbering = askAgainButton->isChecked() ? 0 : 1;
        done(ok);
        return true;
    }
    case browseButtonId:
        dialogs::BrowseIntoEntry(this, nameEntry);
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
    done(id);
}

void OutputFileNameDialog::reject()
{
    defaultCommand(cancelButtonId);
}
