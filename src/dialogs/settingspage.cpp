#include "dialogs/settingspage.h"

#include "dialogs/numericspin.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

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

SettingsPage::SettingsPage(int id, unsigned long templateId, QWidget* notebook,
                           std::span<const ControlBinding> bindings)
    : QScrollArea(notebook),
      dialog(new PageDialog(this)),
      table(bindings)
{
    setObjectName(QString::number(id));
    setFrameShape(QFrame::NoFrame);
    // Loaded without a parent: QUiLoader gives an embedded form's layout no
    // margins, and the template's own are wanted around the page.
    QWidget* form = dialogs::loadTemplateForm(nullptr, templateId);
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

template <typename Matches>
bool SettingsPage::standsFor(const ControlBinding& button, Matches matches) const
{
    if (matches(button))
        return true;
    if (button.otherValues == ControlBinding::OtherValues::no)
        return false;
    return std::none_of(table.begin(), table.end(), [&button, &matches](const ControlBinding& other) {
        return &other != &button && other.kind == ControlBinding::Kind::radioButton
            && other.number == button.number && matches(other);
    });
}

void SettingsPage::FillFromSettings()
{
    using Kind = ControlBinding::Kind;
    for (const ControlBinding& binding : table) {
        switch (binding.kind) {
        case Kind::checkBox:
            control<QCheckBox>(binding.controlId)->setChecked(binding.number->read() != 0);
            break;
        case Kind::radioButton: {
            // Selecting one button of the group clears the others.
            const std::int32_t value = binding.number->read();
            if (standsFor(binding, [value](const ControlBinding& button) { return button.value == value; }))
                control<QRadioButton>(binding.controlId)->setChecked(true);
            break;
        }
        case Kind::spinButton:
            control<NumericSpinButton>(binding.controlId)->showNumber(binding.number->read());
            break;
        case Kind::entryField: {
            std::string& shown = textsShown[binding.controlId];
            shown = binding.text->read();
            control<QLineEdit>(binding.controlId)->setText(dialogs::shownText(shown));
            break;
        }
        }
    }
}

void SettingsPage::ApplyToSettings()
{
    using Kind = ControlBinding::Kind;
    const auto selected = [this](const ControlBinding& button) {
        return control<QRadioButton>(button.controlId)->isChecked();
    };
    for (const ControlBinding& binding : table) {
        switch (binding.kind) {
        case Kind::checkBox:
            binding.number->write(control<QCheckBox>(binding.controlId)->isChecked() ? 1 : 0);
            break;
        case Kind::radioButton:
            if (standsFor(binding, selected))
                binding.number->write(binding.value);
            break;
        case Kind::spinButton:
            // As typed, also while the field is disabled.
            binding.number->write(control<NumericSpinButton>(binding.controlId)->typedValue());
            break;
        case Kind::entryField:
            binding.text->write(
                dialogs::storedBytes(control<QLineEdit>(binding.controlId)->text(), textsShown[binding.controlId]));
            break;
        }
    }
}
