#include "engine/naming.h"

#include "core/commands.h"
#include "core/directory.h"
#include "engine/encode.h"
#include "engine/jobview.h"
#include "core/language.h"
#include "engine/outputfile.h"
#include "engine/outputregistry.h"
#include "platform/messagebox.h"
#include "core/settings.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr unsigned long outputIsInputText = 5020;
constexpr unsigned long nameInUseText = 5023;

// Where the first dot of `text` leaves one to three characters after it up to
// the end: the index just past that dot; npos otherwise.
std::size_t ShortExtensionStart(const std::string& text)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        return std::string::npos;
    const std::size_t after = text.size() - dot - 1;
    return after >= 1 && after <= 3 ? dot + 1 : std::string::npos;
}

} // namespace

std::string PartNumberText(std::uint32_t partNumber)
{
    std::string digits = std::to_string(partNumber);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

std::string ApplyExtensionRule(const std::string& fileName, std::uint32_t partNumber)
{
    const std::size_t start = ShortExtensionStart(fileName);
    if (start == std::string::npos)
        return fileName + PartNumberText(partNumber);
    return fileName.substr(0, start) + PartNumberText(partNumber);
}

std::string ApplyNumberingRule(const std::string& previousPath, std::uint32_t partNumber)
{
    // Only the file name is numbered: a first dot in a directory name would
    // otherwise have the number written over a directory ("v.9/a" giving
    // "v.910"), leading the parts out of the chosen directory.
    const std::size_t nameStart = previousPath.rfind('/') + 1;  // 0 without a slash
    const std::string directory = previousPath.substr(0, nameStart);
    const std::string fileName = previousPath.substr(nameStart);
    const std::size_t start = ShortExtensionStart(fileName);
    if (start == std::string::npos)
        return previousPath + PartNumberText(partNumber);

    const std::string extension = fileName.substr(start);
    unsigned value = 0;
    for (const char c : extension) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    const std::string number = std::to_string(value + 1);
    // A number longer than the extension (f.9, f.99, f.999) takes the whole
    // extension and grows it, so the dot stays: f.10, f.100, f.1000.
    if (number.size() >= extension.size())
        return directory + fileName.substr(0, start) + number;
    return directory + fileName.substr(0, fileName.size() - number.size()) + number;
}

bool UUEncode::IsInput(const std::string& candidate) const
{
    FileIdentity identity;
    if (inputKnown && IdentityOf(candidate, identity) && identity == inputIdentity)
        return true;
    return OutputRegistry::Key(candidate) == OutputRegistry::Key(inputPath);
}

bool UUEncode::IsOwnPart(const std::string& candidate) const
{
    if (ownPartKeys.count(OutputRegistry::Key(candidate)) != 0)
        return true;
    FileIdentity identity;
    return IdentityOf(candidate, identity)
        && std::find(ownPartIdentities.begin(), ownPartIdentities.end(), identity) != ownPartIdentities.end();
}

int UUEncode::NextOutputFileName(std::string& name)
{
    std::uint32_t partNumber = partCounter++ + numbersSkipped;
    const bool automatic = settings->OutputFileName() == 1;

    auto askForName = [&](std::string& candidate) {
        std::string fileName;
        bool numbering = false;
        if (owner->AskOutputFileName(outputDirectory, inputPath, fileName, numbering) != 1)
            return false;
        candidate = fileName;
        autoNumbering = numbering ? 1 : 0;
        return true;
    };

    std::string candidate;
    if (automatic)
        candidate = outputDirectory + ApplyExtensionRule(FileNameOf(inputPath), partNumber);
    else if (autoNumbering)
        candidate = ApplyNumberingRule(name, partNumber);
    else if (!askForName(candidate))
        return 1;

    for (;;) {
        // Never write over the file being encoded.
        if (IsInput(candidate)) {
            platform::MessageBoxRequest request;
            request.owner = row->MessageOwner();
            request.text = FillText(LoadText(outputIsInputText), candidate);
            request.icon = platform::MessageIcon::error;
            platform::ShowMessageBox(request);
            if (automatic || !askForName(candidate))
                return 1;
            continue;
        }
        // Never write over an earlier part of this job, nor into a file that
        // another job is writing: automatic names move on to the next number,
        // a chosen name is asked for again.
        if (IsOwnPart(candidate) || !(claimedName = files->ClaimOutput(candidate))) {
            if (automatic) {
                ++numbersSkipped;
                partNumber = partCounter - 1 + numbersSkipped;
                candidate = outputDirectory + ApplyExtensionRule(FileNameOf(inputPath), partNumber);
                continue;
            }
            platform::MessageBoxRequest request;
            request.owner = row->MessageOwner();
            request.text = FillText(LoadText(nameInUseText), candidate);
            request.icon = platform::MessageIcon::warning;
            platform::ShowMessageBox(request);
            if (!askForName(candidate))
                return 1;
            continue;
        }

        if (!ExistsForReading(candidate) || settings->EncodeOverwriteFiles() != 0)
            break;

        std::string newName;
        const OverwriteAnswer answer = AskOverwrite(candidate, newName);
        if (answer == OverwriteAnswer::overwrite)
            break;
        claimedName.Release();
        if (answer == OverwriteAnswer::newName) {
            candidate = newName;
            continue;
        }
        if (answer == OverwriteAnswer::cancelAll)
            stopFlag = 1;
        return 1;
    }
    name = candidate;
    return 0;
}

OverwriteAnswer UUEncode::AskOverwrite(const std::string& existingPath, std::string& newName)
{
    const int result = owner->AskOverwrite(existingPath, inputPath, newName);
    return OverwriteAnswerOf(result, newName);
}
