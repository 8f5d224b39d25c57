#include "dialogs/numericspin.h"

#include "core/settings.h"

#include <QLineEdit>

#include <algorithm>
#include <limits>

NumericSpinButton::NumericSpinButton(int id, QWidget* parent) : QSpinBox(parent)
{
    setObjectName(QString::number(id));
    // QSpinBox bounds every value it interprets; its own range is therefore
    // the whole of int, and the arrows keep to the range they are given.
    QSpinBox::setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setAlignment(Qt::AlignCenter);
}

void NumericSpinButton::setArrowRange(std::int32_t lowerLimit, std::int32_t upperLimit)
{
    lower = lowerLimit;
    upper = upperLimit;
}

void NumericSpinButton::showNumber(std::int32_t number)
{
    setValue(number);
    lineEdit()->setText(QString::number(number));
}

std::int32_t NumericSpinButton::typedValue() const
{
    return SettingsProfile::toNumber(lineEdit()->text().toStdString());
}

void NumericSpinButton::stepBy(int steps)
{
    const std::int64_t next = std::clamp<std::int64_t>(std::int64_t{typedValue()} + steps, lower, upper);
    showNumber(static_cast<std::int32_t>(next));
    selectAll();
}

QAbstractSpinBox::StepEnabled NumericSpinButton::stepEnabled() const
{
    if (!isEnabled() || isReadOnly())
        return StepNone;
    const std::int32_t value = typedValue();
    StepEnabled enabled = StepNone;
    if (value < upper)
        enabled |= StepUpEnabled;
    if (value > lower)
        enabled |= StepDownEnabled;
    return enabled;
}

QValidator::State NumericSpinButton::validate(QString& input, int&) const
{
    // Digits, and a minus sign in front: a negative number read from the
    // settings file is shown as it stands.
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        if ((c >= u'0' && c <= u'9') || (i == 0 && c == u'-'))
            continue;
        return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

int NumericSpinButton::valueFromText(const QString& text) const
{
    return SettingsProfile::toNumber(text.toStdString());
}
