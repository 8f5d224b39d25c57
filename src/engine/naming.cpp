#include "engine/naming.h"

#include "core/commands.h"
#include "core/directory.h"
#include "core/language.h"
#include "core/settings.h"
#include "engine/jobview.h"
#include "engine/partencoder.h"
#include "engine/uucodec.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr unsigned long outputIsInputText = 5020;
constexpr unsigned long nameInUseText = 5023;
constexpr unsigned long directoryText = 5044;

// Where the first dot of `text` leaves one to three characters after it up to
// the end: the index just past that dot; npos otherwise.
std::size_t shortExtensionStart(const std::string& text)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        return std::string::npos;
    const std::size_t after = text.size() - dot - 1;
    return after >= 1 && after <= 3 ? dot + 1 : std::string::npos;
}

} // namespace

std::string partNumberText(std::uint32_t partNumber)
{
    std::string digits = std::to_string(partNumber);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

std::string partStem(const std::string& fileName)
{
    const std::size_t start = shortExtensionStart(fileName);
    return start == std::string::npos ? fileName : fileName.substr(0, start);
}

std::string applyExtensionRule(const std::string& fileName, std::uint32_t partNumber)
{
    return partStem(fileName) + partNumberText(partNumber);
}

std::string applyNumberingRule(const std::string& previousPath, std::uint32_t partNumber)
{
    // Only the file name is numbered: a first dot in a directory name would
    // otherwise have the number written over a directory ("v.9/a" giving
    // "v.910"), leading the parts out of the chosen directory.
    const std::size_t nameStart = previousPath.rfind('/') + 1;  // 0 without a slash
    const std::string directory = previousPath.substr(0, nameStart);
    const std::string fileName = previousPath.substr(nameStart);
    const std::size_t start = shortExtensionStart(fileName);
    if (start == std::string::npos)
        return previousPath + partNumberText(partNumber);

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

PartNames::PartNames(JobHost* owner, std::string inputPath, std::string outputDirectory,
                     std::shared_ptr<JobFiles> files, ShowBox showBox)
    : owner(owner),
      inputPath(std::move(inputPath)),
      outputDirectory(std::move(outputDirectory)),
      files(std::move(files)),
      showBox(std::move(showBox))
{
}

int PartNames::NextOutputFileName(std::string& name)
{
    const std::uint32_t partNumber = partCounter++;
    const bool automatic = settings->OutputFileName() == 1;

    std::string candidate;
    // A name the file system said was taken where the look saw nothing.
    std::string takenName;
    if (automatic) {
        if (!takeReservedName(candidate))
            return 1;
    } else if (autoNumbering) {
        candidate = applyNumberingRule(name, partNumber);
    } else if (!askForName(candidate)) {
        return 1;
    }

    for (;;) {
        // One look at the name and its directory serves the holder, the
        // claim, the directory check, the overwrite question and the
        // opening: an encoder comes here for every part.
        chosen = files->lookAt(candidate);
        lookHolds = true;
        // Never write over the file being encoded.
        const JobFiles::Holder holder = files->whoHolds(chosen);
        if (holder == JobFiles::Holder::ownInput) {
            claimedName.release();
            showBox(fillText(loadText(outputIsInputText), candidate), platform::MessageIcon::error);
            if (automatic || !askForName(candidate))
                return 1;
            continue;
        }
        // Never write over an earlier part of this job, nor a file another
        // job reads or writes: an automatic name moves on to the next free
        // number, a chosen name is asked for again.
        if (holder == JobFiles::Holder::ownOutput
            || (!claimedName && !(claimedName = files->claimOutput(chosen)))) {
            claimedName.release();
            if (automatic) {
                if (!takeReservedName(candidate))
                    return 1;
                continue;
            }
            showBox(fillText(loadText(nameInUseText), candidate), platform::MessageIcon::warning);
            if (!askForName(candidate))
                return 1;
            continue;
        }

        // A directory is never written over nor offered for it: an automatic
        // name moves on, a chosen one is asked for again.
        if (S_ISDIR(chosen.mode)) {
            claimedName.release();
            if (automatic) {
                if (!takeReservedName(candidate))
                    return 1;
                continue;
            }
            showBox(fillText(loadText(directoryText), candidate), platform::MessageIcon::error);
            if (!askForName(candidate))
                return 1;
            continue;
        }

        // Where nothing at all stands under the name, the part is made here,
        // new: the file system has the last word on whether the name is
        // free (a file made since the look, another spelling of a file on a
        // file system that ignores case), and a file it finds meets the
        // rules above and below like any other.
        const bool takenAfterLook = candidate == takenName;
        if (!chosen.named && !takenAfterLook) {
            int error = 0;
            made = platform::FileDescriptor::open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666, error);
            if (made.isOpen() || error != EEXIST)
                break;
            takenName = candidate;
            continue;
        }
        // Where nothing is under the name (links followed, as open does)
        // or every file is overwritten, nothing needs to be probed; a name
        // the file system called taken is asked about even where the look
        // still sees nothing.
        const bool seen = chosen.followed.has_value();
        if ((!seen && !takenAfterLook) || settings->EncodeOverwriteFiles() != 0
            || (seen && !existsForReading(candidate)))
            break;

        std::string newName;
        const OverwriteAnswer answer = AskOverwrite(candidate, newName);
        // What was under the name, and its directory, may have changed
        // while the question waited.
        lookHolds = false;
        if (answer == OverwriteAnswer::overwrite)
            break;
        claimedName.release();
        if (answer == OverwriteAnswer::newName) {
            candidate = newName;
            continue;
        }
        if (answer == OverwriteAnswer::cancelAll)
            requestDecodeStop();
        return 1;
    }
    name = candidate;
    return 0;
}

JobFiles::Opening PartNames::openChosen(OutputFile& output, OutputFile::FlushMode mode)
{
    JobFiles::OutputName name(chosen.path);
    if (lookHolds && claimedName) {
        name.claim = std::move(claimedName);
        name.made = std::move(made);
    }
    JobFiles::Opening opening = files->openOutput(output, std::move(name), mode);
    releaseClaim();
    return opening;
}

void PartNames::releaseClaim()
{
    // A part made for a name and never opened goes again: it is ours and
    // empty.
    if (made.isOpen()) {
        made.close();
        ::unlink(chosen.path.c_str());
    }
    claimedName.release();
}

bool PartNames::takeReservedName(std::string& candidate)
{
    if (nextNumber >= runEnd) {
        // The first name reserves the run for every part the input's size
        // gives; a file that grew meanwhile gets its further names one by
        // one, after the run.
        if (!reserveRun(partCounter == 1 ? inputParts() : 1))
            return false;
    }
    candidate = outputDirectory + applyExtensionRule(FileNameOf(inputPath), static_cast<std::uint32_t>(nextNumber++));
    return true;
}

bool PartNames::reserveRun(std::uint64_t count)
{
    const std::string stem = partStem(FileNameOf(inputPath));
    count = std::min<std::uint64_t>(count, 0xFFFFFFFFull);
    for (std::uint64_t start = runEnd; start + count <= 0x100000000ull;) {
        std::uint32_t refusedAt = 0;
        OutputClaim run = files->claimRun(outputDirectory, stem, static_cast<std::uint32_t>(start),
                                          static_cast<std::uint32_t>(count), &refusedAt);
        if (run) {
            // The run stays the job's, then the batch's, like its files.
            files->hold(std::move(run));
            nextNumber = start;
            runEnd = start + count;
            return true;
        }
        start = std::uint64_t{refusedAt} + 1;
    }
    return false;
}

OverwriteAnswer PartNames::AskOverwrite(const std::string& existingPath, std::string& newName)
{
    const int result = owner->AskOverwrite(existingPath, inputPath, newName);
    return overwriteAnswerOf(result, newName);
}

bool PartNames::askForName(std::string& candidate)
{
    std::string fileName;
    bool numbering = false;
    if (owner->askOutputFileName(outputDirectory, inputPath, fileName, numbering) != 1)
        return false;
    candidate = fileName;
    autoNumbering = numbering ? 1 : 0;
    return true;
}

std::uint64_t PartNames::inputParts() const
{
    struct stat status {};
    if (inputFd < 0 || ::fstat(inputFd, &status) != 0)
        return 1;
    const std::string beginLine
        = PartEncoder::beginLine(static_cast<unsigned>(status.st_mode), FileNameOf(inputPath));
    return expectedParts(static_cast<std::uint64_t>(status.st_size), beginLine.size(),
                         settings->MultiPartOutput() != 0, static_cast<std::uint32_t>(settings->MaxPartSize()));
}

std::uint64_t PartNames::expectedParts(std::uint64_t inputSize, std::size_t beginLength, bool multiPart,
                                       std::uint32_t maxPartSize)
{
    if (!multiPart)
        return 1;
    // The header as WriteHeader counts it, then the lines as Encode writes
    // and counts them: full lines, then one short (or zero-length) line.
    std::uint64_t counted = 5 + 19 + 33 + 33 + beginLength + 1;
    constexpr std::uint64_t fullLine = 4 * (uucodec::lineBytes / 3) + 3;
    std::uint64_t parts = 1;
    std::uint64_t remaining = inputSize;
    for (;;) {
        const std::uint64_t n = std::min<std::uint64_t>(remaining, uucodec::lineBytes);
        remaining -= n;
        const bool inputGood = n == uucodec::lineBytes;
        counted += n == uucodec::lineBytes ? fullLine : 4 * ((n + 2) / 3) + 3;
        if (parts >= 0xFFFFFFFFu)
            return parts;
        if (PartEncoder::partIsFull(counted, static_cast<std::uint32_t>(parts), maxPartSize)
            && !(maxPartSize == 0 && !inputGood)) {
            ++parts;
            continue;
        }
        if (!inputGood)
            return parts;
        // Whole parts of full lines at once: a big input is counted in
        // steps of parts, not of lines.
        if (maxPartSize != 0 && remaining > uucodec::lineBytes) {
            const std::uint64_t limit = static_cast<std::uint64_t>(maxPartSize) * 1024u * parts;
            if (counted + fullLine < limit) {
                const std::uint64_t lines = std::min((limit - counted) / fullLine - 1, remaining / uucodec::lineBytes - 1);
                counted += lines * fullLine;
                remaining -= lines * uucodec::lineBytes;
            }
        }
    }
}
