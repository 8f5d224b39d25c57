/*
 * Helpers that the name dialogs share: building a frame from a template read out of the language
 * library through QUiLoader, finding its controls by numeric object name, placing it over its
 * owner, and completing and checking a typed file name. loadDialogTemplate has to run before
 * findControl, because it adds the form that holds the controls and sets the object name used in
 * the error text. A typed name passes through completeTypedName, then checkTypedName, and
 * showTypedNameRefusal reports a refusal.
 */
#include "dialogs/dialogframe.h"

#include "core/commands.h"
#include "core/directory.h"
#include "core/language.h"
#include "utility/childhelp.h"
#include "platform/currentdirectory.h"
#include "platform/dosfs.h"
#include "widgets/helpwindow.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"

#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QUiLoader>
#include <QVBoxLayout>

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace dialogs {

void loadDialogTemplate(QDialog* frame, unsigned long templateId)
{
    QWidget* form = loadTemplateForm(frame, templateId);
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(form);
    frame->setWindowTitle(form->windowTitle());
    // findControlWidget quotes this object name in its error text.
    frame->setObjectName(QString::number(templateId));
    // The frame takes the form's size here, before it is shown or centred.
    frame->adjustSize();
}

QWidget* loadTemplateForm(QWidget* parent, unsigned long templateId)
{
    if (languageLibrary == nullptr)
        throw IInvalidRequest("No language library is loaded.");
    const std::string bytes = languageLibrary->readResource("ui/" + std::to_string(templateId) + ".ui");
    // The template bytes are wrapped in a read-only buffer so that QUiLoader can read them as a
    // device.
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QUiLoader loader;
    // The form's parent is the frame, so Qt deletes it with the frame; null means the bytes are
    // not a form the loader can build.
    QWidget* form = loader.load(&buffer, parent);
    if (form == nullptr) {
        throw IAccessError("Dialog template " + std::to_string(templateId) + " cannot be read: "
                               + loader.errorString().toStdString(),
                           2);
    }
    return form;
}

QWidget* findControlWidget(QWidget* frame, int id, const char* className)
{
    // The search covers all descendants, so controls nested in the template's layouts are found;
    // the class check guards the static_cast in findControl.
    QWidget* control = frame->findChild<QWidget*>(QString::number(id));
    if (control == nullptr || !control->inherits(className)) {
        throw IAccessError("Dialog template " + frame->objectName().toStdString() + " has no control "
                               + std::to_string(id) + " of class " + className + ".",
                           2);
    }
    return control;
}

void fillTemplateLine(QLabel* line, const std::string& path)
{
    // The label text goes through the local 8-bit encoding and back, because the path and fillText
    // work on byte strings.
    const std::string text = fillText(line->text().toLocal8Bit().toStdString(), FileNameOf(path));
    line->setText(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
}

QPoint centredPosition(const QRect& ownerFrame, const QSize& dialogSize)
{
    // With an owner 100 high and a dialog 51 high, y is (100 - 50) - (51 - 25) = 24, one above the
    // 25 that halving from the top would give.
    const int w = ownerFrame.width();
    const int h = ownerFrame.height();
    const int dw = dialogSize.width();
    const int dh = dialogSize.height();
    // Measured from the bottom: bottom' = bottom + (h/2 - dh/2), which puts
    // the top (h - h/2) - (dh - dh/2) below the owner's top.
    return {ownerFrame.x() + (w / 2 - dw / 2), ownerFrame.y() + ((h - h / 2) - (dh - dh / 2))};
}

void centreOver(QWidget* dialog, const QWidget* owner)
{
    if (owner == nullptr)
        return;
    // Using window() centres over the owner's whole top-level window even when the owner is a
    // child widget.
    const QWidget* frame = owner->window();
    dialog->move(centredPosition(frame->frameGeometry(), dialog->frameGeometry().size()));
}

std::string completeTypedName(const std::string& name, const std::string& defaultDirectory)
{
    if (name.empty())
        return name;
    std::string completed = name;
    // "notes.txt" with default "/home/a/" gives "/home/a/notes.txt"; no separator is added, so the
    // default directory supplies its own trailing "/".
    if (completed.find('/') == std::string::npos)
        completed = defaultDirectory + completed;
    if (completed.front() != '/') {
        // A name still relative here, such as "sub/x", or one built from a relative default
        // directory, gets the current directory with "/" appended in front of it.
        std::string directory = platform::currentDirectory();
        if (directory.empty())
            directory = "/";
        AppendBackslash(directory);
        completed = directory + completed;
    }
    return completed;
}

std::string dropTrailingSeparators(std::string name)
{
    // size() > 1 keeps the root "/" itself; "/a//" becomes "/a".
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

TypedNameCheck checkTypedName(const std::string& name)
{
    unsigned long attributes = 0;
    const unsigned long rc = platform::DosQueryPathInfo(name, attributes);
    if (rc == platform::ReturnCode::noError)
        return isDirectoryAttribute(attributes) ? TypedNameCheck::directory : TypedNameCheck::accepted;
    if (rc == platform::ReturnCode::pathNotFound)
        return TypedNameCheck::pathNotFound;
    // A name ending in "/" can only be a directory: when nothing is there,
    // the directory it names does not exist, and a file of that name could
    // never be opened.
    if (rc == platform::ReturnCode::fileNotFound && !name.empty() && name.back() == '/')
        return TypedNameCheck::pathNotFound;
    // Any other return code, such as a file not yet present in an existing directory, lets the
    // name through.
    return TypedNameCheck::accepted;
}

void showTypedNameRefusal(QWidget* dialog, TypedNameCheck check)
{
    if (check == TypedNameCheck::accepted)
        return;
    // The two refusals differ in their title argument: an empty one for a directory, a single
    // space for a missing path.
    const bool directory = check == TypedNameCheck::directory;
    platform::MessageBox(loadText(directory ? 32962 : 32964), platform::MessageIcon::error)
        .owner(dialog, directory ? std::string() : std::string(" "))
        .show();
}

void serveWithOwnersHelp(QDialog* dialog, QWidget* owner, ChildFrameHelpHandler& handler)
{
    // A dialog whose owner has no help window still gets the handler.
    if (platform::HelpWindow* help = platform::HelpWindow::forWindow(owner))
        help->associateWith(dialog);
    handler.handleEventsFor(dialog);
}

void browseIntoEntry(QWidget* dialog, QLineEdit* entry)
{
    QFileDialog files(dialog, QString::fromStdString(loadText(3010)));
    // Our own dialog, so that it is owned by (and modal over) this one on
    // every desktop, and tests can drive it.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptOpen);
    // A new output name is a file that need not exist yet.
    files.setFileMode(QFileDialog::AnyFile);
    // Only the first selected name is used; Cancel or an empty selection leaves the entry
    // unchanged.
    if (files.exec() == QDialog::Accepted && !files.selectedFiles().isEmpty())
        entry->setText(files.selectedFiles().constFirst());
}

} // namespace dialogs
