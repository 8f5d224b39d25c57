#pragma once

#include <QString>

#include <cstdint>
#include <string>

// How the settings pages see the options of `settings`: each option is read
// and written through the profile's own getter and setter, and each control
// of a page that shows one option is an entry (control id, option) of the
// page's binding table, which filling and applying walk.

// A numeric option (a flag, a mode or a number). Named after its getter.
struct NumberOption {
    const char* name;
    std::int32_t (*read)();
    void (*write)(std::int32_t value);
};

// A text option, kept as the bytes the settings file holds.
struct TextOption {
    const char* name;
    std::string (*read)();
    void (*write)(const std::string& bytes);
};

// The options the pages bind, each once.
namespace options {
extern const TextOption defaultLeftDir;
extern const TextOption defaultRightDir;
extern const NumberOption confirmExit;
extern const NumberOption confirmFileDelete;
extern const NumberOption decodeConfirmFileOrder;
extern const NumberOption decodeOverwriteFiles;
extern const NumberOption decodeDeleteSource;
extern const NumberOption outputFileName;
extern const NumberOption encodeOverwriteFiles;
extern const NumberOption multiPartOutput;
extern const NumberOption maxPartSize;
} // namespace options

// One control of a page and the option it shows.
struct ControlBinding {
    enum class Kind {
        checkBox,     // ticked while the option is non-zero; stores 1 or 0
        radioButton,  // selected while the option is its value; stores that value
        spinButton,   // a NumericSpinButton: shows the number, stores it as typed
        entryField,   // a QLineEdit: shows the text, stores it (see storedBytes)
    };
    // Whether a radio button also stands for every value that no other
    // button of its option stands for.
    enum class OtherValues { no, yes };

    int controlId;
    Kind kind;
    const NumberOption* number = nullptr;
    const TextOption* text = nullptr;
    std::int32_t value = 0;
    OtherValues otherValues = OtherValues::no;

    // The option's name, whichever kind it is.
    const char* optionName() const { return number != nullptr ? number->name : text->name; }
};

constexpr ControlBinding bindCheckBox(int id, const NumberOption& option)
{
    return {id, ControlBinding::Kind::checkBox, &option};
}
constexpr ControlBinding bindRadioButton(int id, const NumberOption& option, std::int32_t value,
                                         ControlBinding::OtherValues otherValues = ControlBinding::OtherValues::no)
{
    return {id, ControlBinding::Kind::radioButton, &option, nullptr, value, otherValues};
}
constexpr ControlBinding bindSpinButton(int id, const NumberOption& option)
{
    return {id, ControlBinding::Kind::spinButton, &option};
}
constexpr ControlBinding bindEntryField(int id, const TextOption& option)
{
    return {id, ControlBinding::Kind::entryField, nullptr, &option};
}

namespace dialogs {

// A stored text as a field shows it: the bytes taken as a file name of the
// locale, so a name that is no text there still shows.
QString shownText(const std::string& bytes);
// What a field stores: the bytes it was filled with while its text is still
// what they showed as, so a name that is no text in the locale survives a
// showing it was not edited in; otherwise the text as the user left it.
std::string storedBytes(const QString& text, const std::string& filledWith);
// The text the user chose, as the bytes of a file name of the locale.
std::string bytesOfText(const QString& text);

} // namespace dialogs
