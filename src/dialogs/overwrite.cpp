/*
 * Builds the overwrite question from its template and ends it with 1, 2 or 3 through command. The
 * constructor connects only the four known buttons. It keeps the existing file's directory,
 * against which a typed replacement name is completed when OK is pressed. OK on an empty entry
 * means overwrite. A typed name is completed, stripped of trailing separators and checked, and a
 * refused name keeps the dialog open.
 */
#include "dialogs/overwrite.h"

#include "dialogs/dialogframe.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>


OverwriteDialog::OverwriteDialog(QWidget* owner, const std::string& existingPath, const std::string& sourcePath)
    : QDialog(owner)
{
    dialogs::loadDialogTemplate(this, templateId);
    existingLine = dialogs::findControl<QLabel>(this, existingLineId);
    sourceLine = dialogs::findControl<QLabel>(this, sourceLineId);
    nameEntry = dialogs::findControl<QLineEdit>(this, nameEntryId);
    okButton = dialogs::findControl<QPushButton>(this, okButtonId);
    skipButton = dialogs::findControl<QPushButton>(this, skipButtonId);
    cancelButton = dialogs::findControl<QPushButton>(this, cancelButtonId);
    auto* browseButton = dialogs::findControl<QPushButton>(this, browseButtonId);

    dialogs::serveWithOwnersHelp(this, owner, *this);
    for (QPushButton* button : {okButton, cancelButton, browseButton, skipButton}) {
        const int id = button->objectName().toInt();
        connect(button, &QPushButton::clicked, this, [this, id] { command(id); });
    }

    // Keeps everything up to and including the last slash: "/out/a.mp3" gives "/out/". A path
    // without a slash leaves directory empty.
    const std::size_t slash = existingPath.rfind('/');
    if (slash != std::string::npos)
        directory = existingPath.substr(0, slash + 1);

    dialogs::fillTemplateLine(existingLine, existingPath);
    dialogs::fillTemplateLine(sourceLine, sourcePath);
    nameEntry->setFocus();
    adjustSize();
    dialogs::centreOver(this, owner);
}

OverwriteDialog::~OverwriteDialog() = default;

bool OverwriteDialog::command(int id)
{
    switch (id) {
    case okButtonId: {
        newName = QFile::encodeName(nameEntry->text()).toStdString();
        // An empty entry ends at once with newName empty, the caller's sign to overwrite.
        if (newName.empty()) {
            done(ok);
            return true;
        }
        newName = dialogs::dropTrailingSeparators(dialogs::completeTypedName(newName, directory));
        const dialogs::TypedNameCheck check = dialogs::checkTypedName(newName);
        // The refusal is shown and the dialog stays open for another name or button.
        if (check != dialogs::TypedNameCheck::accepted) {
            dialogs::showTypedNameRefusal(this, check);
            return true;
        }
        done(ok);
        return true;
    }
    case cancelButtonId:
        done(cancel);
        return true;
    case skipButtonId:
        done(skip);
        return true;
    case browseButtonId:
        dialogs::browseIntoEntry(this, nameEntry);
        return true;
    default:
        return false;
    }
}

void OverwriteDialog::reject()
{
    // Goes through command, so Escape and closing end with 2 as Cancel does.
    command(cancelButtonId);
}
