#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <string>

class QDialog;
class QLabel;
class QLineEdit;
class ChildFrameHelpHandler;
class QWidget;

// What the overwrite and output-file-name dialogs share: their frame built
// from a language template, their place over the owner, and how a typed
// name is completed and checked before it is accepted.
namespace dialogs {

// Builds the frame's contents from dialog template "ui/<id>.ui" of the
// language library; the frame takes the template's title and the id as its
// object name (which the help table looks up). IAccessError when the
// language library lacks the template or cannot be read.
void loadDialogTemplate(QDialog* frame, unsigned long templateId);
// The template's form alone, made a child of the parent; IAccessError as above.
QWidget* loadTemplateForm(QWidget* parent, unsigned long templateId);

// The control of the frame with that id as its object name. IAccessError
// when the template lacks it or it is of another kind.
QWidget* findControlWidget(QWidget* frame, int id, const char* className);
template <typename T>
T* findControl(QWidget* frame, int id)
{
    return static_cast<T*>(findControlWidget(frame, id, T::staticMetaObject.className()));
}

// Replaces the first "%#" of a template line with the file name of the path.
void fillTemplateLine(QLabel* line, const std::string& path);

// The top-left corner that centres a dialog of that size over the owner's
// frame. Each half is truncated toward zero and the result is not kept on
// the screen. Vertically the halves are taken from the bottom edges, as a
// system counting y upwards does, so an odd size leans the same way.
QPoint centredPosition(const QRect& ownerFrame, const QSize& dialogSize);
// Moves the dialog there; nothing without an owner.
void centreOver(QWidget* dialog, const QWidget* owner);

// Completes a typed name: without any "/" it goes into the default
// directory; then a name that is still relative is taken from the current
// directory. An empty name stays empty.
std::string completeTypedName(const std::string& name, const std::string& defaultDirectory);

// Drops trailing "/" but keeps the root itself.
std::string dropTrailingSeparators(std::string name);

enum class TypedNameCheck { accepted, directory, pathNotFound };
// The path query's verdict on a name: a plain directory and a path whose
// directory does not exist (a missing name ending in "/" among them) are
// refused, anything else is accepted.
TypedNameCheck checkTypedName(const std::string& name);
// The message for a refused name, owned by the dialog: 32962 with the
// dialog's own title, 32964 with a blank title.
void showTypedNameRefusal(QWidget* dialog, TypedNameCheck check);

// Makes the owner's help window serve the dialog and attaches the handler
// that tells it when the dialog is active.
void serveWithOwnersHelp(QDialog* dialog, QWidget* owner, ChildFrameHelpHandler& handler);

// The standard file dialog titled with string 3010, owned by the dialog. When
// it ends with OK, the chosen file's full name goes into the entry.
void browseIntoEntry(QWidget* dialog, QLineEdit* entry);

} // namespace dialogs
