/*
 * Builds the option table that the settings pages bind. Each option pairs its name with a reader
 * and a writer that call the getter and setter of the global `settings` profile. Numbers travel as
 * int32 and are cast back to the setter's own parameter type. Text options pass their bytes
 * through unchanged. The `dialogs` helpers convert between those bytes and a field's text, using
 * the locale's file-name encoding.
 */
#include "dialogs/settingsbinding.h"

#include "core/settings.h"

#include <QByteArray>
#include <QFile>

#include <type_traits>

namespace {

// The primary template has no definition, so a setter of any other shape fails to compile.
template <typename>
struct SetterArgument;
// Matches a setter taking one argument and strips const and reference from it, so `const
// std::string&` yields `std::string`.
template <typename Argument>
struct SetterArgument<void (SettingsProfile::*)(Argument)> {
    using Type = std::remove_cvref_t<Argument>;
};

// An option read and written through a getter and a setter of the profile;
// a number passes as the setter's own type (a byte, or unsigned for the part
// size), as the page would hand it over itself.
template <auto getter, auto setter>
constexpr NumberOption numberOption(const char* name)
{
    // Neither lambda captures anything, because getter and setter are template arguments, so both
    // convert to the plain function pointers NumberOption holds.
    return {name,
            [] { return static_cast<std::int32_t>((settings->*getter)()); },
            [](std::int32_t value) {
                (settings->*setter)(static_cast<typename SetterArgument<decltype(setter)>::Type>(value));
            }};
}

template <auto getter, auto setter>
constexpr TextOption textOption(const char* name)
{
    // Bytes pass unchanged both ways; any decoding for display happens in shownText.
    return {name,
            [] { return (settings->*getter)(); },
            [](const std::string& bytes) { (settings->*setter)(bytes); }};
}

} // namespace

namespace options {

using P = SettingsProfile;
const TextOption defaultLeftDir = textOption<&P::DefaultLeftDir, &P::SetDefaultLeftDir>("DefaultLeftDir");
const TextOption defaultRightDir = textOption<&P::DefaultRightDir, &P::SetDefaultRightDir>("DefaultRightDir");
const NumberOption confirmExit = numberOption<&P::ConfirmExit, &P::SetConfirmExit>("ConfirmExit");
const NumberOption confirmFileDelete =
    numberOption<&P::ConfirmFileDelete, &P::SetConfirmFileDelete>("ConfirmFileDelete");
const NumberOption decodeConfirmFileOrder =
    numberOption<&P::DecodeConfirmFileOrder, &P::SetDecodeConfirmFileOrder>("DecodeConfirmFileOrder");
const NumberOption decodeOverwriteFiles =
    numberOption<&P::DecodeOverwriteFiles, &P::SetDecodeOverwriteFiles>("DecodeOverwriteFiles");
const NumberOption decodeDeleteSource =
    numberOption<&P::DecodeDeleteSource, &P::SetDecodeDeleteSource>("DecodeDeleteSource");
const NumberOption outputFileName = numberOption<&P::OutputFileName, &P::SetOutputFileName>("OutputFileName");
const NumberOption encodeOverwriteFiles =
    numberOption<&P::EncodeOverwriteFiles, &P::SetEncodeOverwriteFiles>("EncodeOverwriteFiles");
const NumberOption multiPartOutput = numberOption<&P::MultiPartOutput, &P::SetMultiPartOutput>("MultiPartOutput");
const NumberOption maxPartSize = numberOption<&P::MaxPartSize, &P::SetMaxPartSize>("MaxPartSize");

} // namespace options

namespace dialogs {

QString shownText(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string bytesOfText(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

std::string storedBytes(const QString& text, const std::string& filledWith)
{
    // If the field still shows exactly what the stored bytes decoded to, those bytes are kept as
    // they were. Any edit changes the text, so the edited text is encoded anew.
    return text == shownText(filledWith) ? filledWith : bytesOfText(text);
}

} // namespace dialogs
