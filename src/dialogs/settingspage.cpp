#include "dialogs/settingspage.h"

#include <QBoxLayout>
#include <QDialog>
#include <QKeyEvent>

class SettingsPage::PageDialog : public QDialog {
public:
    explicit PageDialog(QWidget* parent) : QDialog(parent)
    {
        // A page inside the notebook, not a window of its own.
        setWindowFlags(Qt::Widget);
    }

protected:
    // QDialog would take Enter for its own default button and Escape to hide
    // itself; on a page both belong to the settings dialog.
    void keyPressEvent(QKeyEvent* event) override { QWidget::keyPressEvent(event); }
};

SettingsPage::SettingsPage(int id, unsigned long templateId, QWidget* notebook)
    : QScrollArea(notebook),
      dialog(new PageDialog(this))
{
    setObjectName(QString::number(id));
    setFrameShape(QFrame::NoFrame);
    // Loaded without a parent: QUiLoader gives an embedded form's layout no
    // margins, and the template's own are wanted around the page.
    QWidget* form = dialogs::LoadTemplateForm(nullptr, templateId);
    form->setParent(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    dialog->setObjectName(QString::number(templateId));
    dialog->setWindowTitle(form->windowTitle());
    dialogSize = form->size().expandedTo(dialog->minimumSizeHint());
    dialog->resize(dialogSize);
    setWidget(dialog);
    setWidgetResizable(true);
    // The view port shows no focus of its own; Tab goes to the controls.
    // Set after setWidget(), which makes the area a tab stop again.
    setFocusPolicy(Qt::NoFocus);
    // The application's help window is found through the page's parents.
    handleEventsFor(dialog);
}

SettingsPage::~SettingsPage() = default;

QBoxLayout* SettingsPage::layoutHolding(QWidget* widget) const
{
    for (QBoxLayout* layout : dialog->findChildren<QBoxLayout*>()) {
        if (layout->indexOf(widget) >= 0)
            return layout;
    }
    return nullptr;
}
