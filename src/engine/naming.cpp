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
#include <sys/stat.h>

namespace {

constexpr unsigned long outputIsInputText = 5020;
constexpr unsigned long nameInUseText = 5023;
constexpr unsigned long directoryText = 5044;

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

std::string PartStem(const std::string& fileName)
{
    const std::size_t start = ShortExtensionStart(fileName);
    return start == std::string::npos ? fileName : fileName.substr(0, start);
}

std::string ApplyExtensionRule(const std::string& fileName, std::uint32_t partNumber)
{
    return PartStem(fileName) + PartNumberText(partNumber);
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

int UUEncode::NextOutputFileName(std::string& name)
{
    const std::uint32_t partNumber = partCounter++;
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
    if (automatic) {
        if (!TakeReservedName(candidate))
            return 1;
    } else if (autoNumbering) {
        candidate = ApplyNumberingRule(name, partNumber);
    } else if (!askForName(candidate)) {
        return 1;
    }

    for (;;) {
        // Never write over the file being encoded.
        const JobFiles::Holder holder = files->WhoHolds(candidate);
        if (holder == JobFiles::Holder::ownInput) {
            claimedName.Release();
            platform::MessageBox(FillText(LoadText(outputIsInputText), candidate), platform::MessageIcon::error)
                .owner(row->MessageOwner())
                .show();
            if (automatic || !askForName(candidate))
                return 1;
            continue;
        }
        // Never write over an earlier part of this job, nor a file another
        // job reads or writes: an automatic name moves on to the next free
        // number, a chosen name is asked for again.
        if (holder == JobFiles::Holder::ownOutput
            || (!claimedName && !(claimedName = files->ClaimOutput(candidate)))) {
            claimedName.Release();
            if (automatic) {
                if (!TakeReservedName(candidate))
                    return 1;
                continue;
            }
            platform::MessageBox(FillText(LoadText(nameInUseText), candidate), platform::MessageIcon::warning)
                .owner(row->MessageOwner())
                .show();
            if (!askForName(candidate))
                return 1;
            continue;
        }

        // A directory is never written over nor offered for it: an automatic
        // name moves on, a chosen one is asked for again.
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            claimedName.Release();
            if (automatic) {
                if (!TakeReservedName(candidate))
                    return 1;
                continue;
            }
            platform::MessageBox(FillText(LoadText(directoryText), candidate), platform::MessageIcon::error)
                .owner(row->MessageOwner())
                .show();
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
            RequestDecodeStop();
        return 1;
    }
    name = candidate;
    return 0;
}

bool UUEncode::TakeReservedName(std::string& candidate)
{
    if (nextNumber >= runEnd) {
        // The first name reserves the run for every part the input's size
        // gives; a file that grew meanwhile gets its further names one by
        // one, after the run.
        std::uint64_t count = 1;
        struct stat status {};
        if (partCounter == 1 && inputFd >= 0 && ::fstat(inputFd, &status) == 0)
            count = ExpectedParts(static_cast<std::uint64_t>(status.st_size), BeginLine(status).size(),
                                  settings->MultiPartOutput() != 0,
                                  static_cast<std::uint32_t>(settings->MaxPartSize()));
        if (!ReserveRun(count))
            return false;
    }
    candidate = outputDirectory + ApplyExtensionRule(FileNameOf(inputPath), static_cast<std::uint32_t>(nextNumber++));
    return true;
}

bool UUEncode::ReserveRun(std::uint64_t count)
{
    const std::string stem = PartStem(FileNameOf(inputPath));
    count = std::min<std::uint64_t>(count, 0xFFFFFFFFull);
    for (std::uint64_t start = runEnd; start + count <= 0x100000000ull;) {
        std::uint32_t refusedAt = 0;
        OutputClaim run = files->ClaimRun(outputDirectory, stem, static_cast<std::uint32_t>(start),
                                          static_cast<std::uint32_t>(count), &refusedAt);
        if (run) {
            // The run stays the job's, then the batch's, like its files.
            files->Hold(std::move(run));
            nextNumber = start;
            runEnd = start + count;
            return true;
        }
        start = std::uint64_t{refusedAt} + 1;
    }
    return false;
}

OverwriteAnswer UUEncode::AskOverwrite(const std::string& existingPath, std::string& newName)
{
    const int result = owner->AskOverwrite(existingPath, inputPath, newName);
    return OverwriteAnswerOf(result, newName);
}
