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
    QWidget* form = dialogs::LoadTemplateForm(dialog, templateId);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    dialog->setObjectName(QString::number(templateId));
    dialog->setWindowTitle(form->windowTitle());
    dialogSize = form->size().expandedTo(dialog->minimumSizeHint());
    dialog->resize(dialogSize);
    setWidget(dialog);
    setWidgetResizable(true);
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
