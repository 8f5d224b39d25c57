#pragma once

#include <QSpinBox>

#include <cstdint>

// A numeric spin button whose arrows move within a range while its entry
// field takes any decimal number as typed: the value read back is the
// field's number, never clamped to the arrows' range (an empty field reads
// as 0). Only digits can be typed.
class NumericSpinButton : public QSpinBox {
    Q_OBJECT
public:
    NumericSpinButton(int id, QWidget* parent);

    // The range the arrows and the arrow keys move in.
    void setArrowRange(std::int32_t lower, std::int32_t upper);
    // Shows the number, whether or not it lies in the arrows' range.
    void showNumber(std::int32_t number);
    // The decimal number in the entry field as it stands.
    std::int32_t typedValue() const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    int valueFromText(const QString& text) const override;
    StepEnabled stepEnabled() const override;

private:
    std::int32_t lower = 0;
    std::int32_t upper = 99;
};
