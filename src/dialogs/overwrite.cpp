#include "dialogs/overwrite.h"

#include "dialogs/dialogframe.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>


OverwriteDialog::OverwriteDialog(QWidget* owner, const std::string& existingPath, const std::string& sourcePath)
    : QDialog(owner)
{
    dialogs::LoadDialogTemplate(this, templateId);
    existingLine = dialogs::FindControl<QLabel>(this, existingLineId);
    sourceLine = dialogs::FindControl<QLabel>(this, sourceLineId);
    nameEntry = dialogs::FindControl<QLineEdit>(this, nameEntryId);
    okButton = dialogs::FindControl<QPushButton>(this, okButtonId);
    skipButton = dialogs::FindControl<QPushButton>(this, skipButtonId);
    cancelButton = dialogs::FindControl<QPushButton>(this, cancelButtonId);
    auto* browseButton = dialogs::FindControl<QPushButton>(this, browseButtonId);

    dialogs::ServeWithOwnersHelp(this, owner, *this);
    for (QPushButton* button : {okButton, cancelButton, browseButton, skipButton}) {
        const int id = button->objectName().toInt();
        connect(button, &QPushButton::clicked, this, [this, id] { command(id); });
    }

    const std::size_t slash = existingPath.rfind('/');
    if (slash != std::string::npos)
        directory = existingPath.substr(0, slash + 1);

    dialogs::FillTemplateLine(existingLine, existingPath);
    dialogs::FillTemplateLine(sourceLine, sourcePath);
    nameEntry->setFocus();
    adjustSize();
    dialogs::CentreOver(this, owner);
}

OverwriteDialog::~OverwriteDialog() = default;

bool OverwriteDialog::command(int id)
{
    switch (id) {
    case okButtonId: {
        newName = QFile::encodeName(nameEntry->text()).toStdString();
        if (newName.empty()) {
            done(ok);
            return true;
        }
        newName = dialogs::DropTrailingSeparators(dialogs::CompleteTypedName(newName, directory));
        const dialogs::TypedNameCheck check = dialogs::CheckTypedName(newName);
        if (check != dialogs::TypedNameCheck::accepted) {
            dialogs::ShowTypedNameRefusal(this, check);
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
        dialogs::BrowseIntoEntry(this, nameEntry);
        return true;
    default:
        return false;
    }
}

void OverwriteDialog::reject()
{
    command(cancelButtonId);
}
