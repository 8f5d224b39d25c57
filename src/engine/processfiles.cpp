#include "engine/processfiles.h"

#include "core/commands.h"
#include "engine/decode.h"
#include "core/directory.h"
#include "engine/encode.h"
#include "engine/outputregistry.h"
#include "engine/jobview.h"
#include "core/language.h"
#include "engine/groupdecoder.h"
#include "engine/handoffbudget.h"
#include "engine/linereader.h"
#include "engine/outputfile.h"
#include "engine/partorder.h"
#include "platform/memory.h"
#include "platform/messagebox.h"
#include "core/settings.h"
#include "engine/uucodec.h"

#include <algorithm>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <vector>
#include <unistd.h>

namespace {

constexpr unsigned long fileOrderText = 3009;
constexpr unsigned long orphanPartText = 5007;
constexpr unsigned long outputInUseText = 5015;
constexpr unsigned long nameInUseText = 5023;
constexpr unsigned long jobNotStartedText = 5025;
constexpr unsigned long directoryText = 5044;
constexpr unsigned long outputOfDropText = 5046;
constexpr unsigned long batchHelpId = 340;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isDirectory(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool ProcessFiles::nameFromBeginLine(std::string_view line, std::string& name)
{
    if (line.substr(0, 6) != "begin ")
        return false;
    std::size_t i = 6;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        ++i;
    const std::size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '7')
        ++i;
    if (i == digits)
        return false;  // no octal mode: the line names nothing
    while (i < line.size() && isBlank(line[i]))
        ++i;

    std::string_view rest = line.substr(i);
    rest = rest.substr(0, rest.find('\0'));
    while (!rest.empty() && isBlank(rest.back()))
        rest.remove_suffix(1);
    const std::size_t separator = rest.find_last_of("/\\");
    if (separator != std::string_view::npos)
        rest.remove_prefix(separator + 1);
    if (rest.size() >= 2 && isLetter(rest[0]) && rest[1] == ':')
        rest.remove_prefix(2);
    if (rest.empty() || rest == "." || rest == "..")
        return false;
    name.assign(rest);
    return true;
}

std::string ProcessFiles::fallbackName(const std::string& partPath)
{
    const std::string fileName = FileNameOf(partPath);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return fileName + ".out";
    return fileName.substr(0, dot);
}

ProcessFiles::Classification ProcessFiles::Classify(const std::string& path, std::string& name, bool* shortRun,
                                                    unsigned* dataLines, std::optional<struct stat>* opened,
                                                    platform::IoBuffer* whole, platform::FileDescriptor* descriptor,
                                                    bool* cutFirstPart)
{
    if (whole != nullptr)
        whole->release();
    if (cutFirstPart != nullptr)
        *cutFirstPart = false;
    if (shortRun != nullptr)
        *shortRun = false;
    if (dataLines != nullptr)
        *dataLines = 0;
    if (opened != nullptr)
        opened->reset();
    // A small buffer: only the start of each dropped file is read, on the
    // user-interface thread, most often within one read. It is made once per
    // thread, not once per file. O_NONBLOCK keeps a FIFO from stalling it.
    thread_local LineReader reader(LineReader::minimumBufferSize);
    struct CloseAtEnd {
        LineReader& reader;
        ~CloseAtEnd() { reader.close(); }
    } closeAtEnd{reader};
    if (!reader.open(path, O_NONBLOCK))
        return PlainFile;
    if (opened != nullptr && reader.status() != nullptr)
        *opened = *reader.status();

    bool beginSeen = false;
    // The name is that of the begin line whose data comes first: a later
    // begin line is another file's (two files in one text).
    bool nameSettled = false;
    uucodec::ClassifyRun run;
    uucodec::ShortRun lastLines(uucodec::ShortRun::Rule::lenient);
    bool shortRunSeen = false;
    bool dataSeen = false;
    // Empty lines that mailers and editors put among data lines do not count
    // as lines between them.
    unsigned index = 0;
    bool afterData = false;
    // Full lines only (empty ones aside) since the begin line that names
    // the file: the start of a first part, cut off before its eighth full
    // line when the file ends there.
    bool fullLinesSinceBegin = false;
    unsigned fullSinceBegin = 0;
    for (unsigned i = 0; i < classifyLines && reader.good() && !run.full(); ++i) {
        const std::int64_t offset = reader.tell();
        std::string_view line;
        if (!reader.readLine(line, classifyLineLimit, LineReader::FullLine::leavesEmptyLine))
            break;
        line = uucodec::withoutTrailingBlanks(line);
        const bool blank = uucodec::shapeOf(line).kind == uucodec::RunLine::blank;
        if (!(blank && afterData))
            ++index;
        const bool clean = uucodec::isCleanFullLine(line) && line.size() >= uucodec::fullLineChars;
        if (!blank)
            afterData = clean;
        if (clean && dataLines != nullptr)
            ++*dataLines;
        if (clean)
            ++fullSinceBegin;
        else if (line.find_first_not_of(" \t") != std::string_view::npos)
            fullLinesSinceBegin = false;
        if (uucodec::isBeginLine(line)) {
            beginSeen = true;
            // After another file's data the run would not be the named file's.
            fullLinesSinceBegin = !nameSettled;
            fullSinceBegin = 0;
            if (!nameSettled)
                nameFromBeginLine(line, name);
        } else if (uucodec::isDataLine(line)) {
            run.dataLine(index);
        }
        const bool shortRunEnds = lastLines.next(line, offset);
        shortRunSeen = shortRunSeen || shortRunEnds;
        nameSettled = nameSettled || (beginSeen && (clean || shortRunEnds));
        // "end" before any data line: the end of data that the part before
        // holds, as when a split leaves the "end" line alone in the last part.
        if (uucodec::isEndLine(line) && !dataSeen)
            shortRunSeen = true;
        dataSeen = dataSeen || uucodec::isDataLine(line);
    }

    if (run.full()) {
        if (!run.consecutive())
            return PlainFile;
        if (whole != nullptr && reader.holdsWholeFile()) {
            *whole = platform::IoBuffer::copyOf(reader.wholeFile());
        } else if (descriptor != nullptr && reader.status() != nullptr && S_ISREG(reader.status()->st_mode)) {
            *descriptor = reader.takeDescriptor();
        }
        return beginSeen ? FirstPart : ContinuationPart;
    }
    // The first part of a split file may hold fewer than eight full lines,
    // which the batch recognises by the part after it.
    if (cutFirstPart != nullptr)
        *cutFirstPart = fullLinesSinceBegin && fullSinceBegin > 0 && reader.atEnd() && reader.error() == 0;
    // The last part of a split file may hold fewer than eight full lines,
    // which the batch recognises by the part before it.
    if (shortRun != nullptr)
        *shortRun = !beginSeen && shortRunSeen;
    return PlainFile;
}

namespace {

// The first `keep` bytes of `name`, moved back to the start of a character
// of several bytes that the cut would split. A run of more continuation
// bytes than a character holds is no UTF-8 and is cut where it stands.
std::string_view cutOnCharacter(std::string_view name, std::size_t keep)
{
    if (keep >= name.size())
        return name;
    for (std::size_t back = 0; back < 4 && back <= keep; ++back) {
        if ((static_cast<unsigned char>(name[keep - back]) & 0xC0) != 0x80)
            return name.substr(0, keep - back);
    }
    return name.substr(0, keep);
}

// The extension kept when a name is shortened: it tells what the file is,
// and stays when it leaves room for most of the name before it.
std::size_t extensionKept(std::string_view name, std::size_t most)
{
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && name.size() - dot <= most / 4 ? name.size() - dot : 0;
}

}  // namespace

std::string ProcessFiles::nextFreeName(const std::string& directory, const std::string& name,
                                       const std::function<bool(const std::string&)>& taken)
{
    const std::size_t most = nameMaxOf(directory);
    const std::size_t extension = extensionKept(name, most);
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension);
    const std::string_view tail = std::string_view(name).substr(name.size() - extension);
    // The number and the extension always stay whole: the stem gives way,
    // or a long name would lose the number again and be taken for ever.
    // The candidates differ in what follows their last "(", so the search
    // ends once it passes every name taken.
    for (unsigned long long n = 2;; ++n) {
        const std::string number = " (" + std::to_string(n) + ")";
        const std::size_t room = most > number.size() + tail.size() ? most - number.size() - tail.size() : 0;
        std::string candidate(cutOnCharacter(stem, room));
        candidate.append(number).append(tail);
        if (!taken(candidate))
            return candidate;
    }
}

std::string ProcessFiles::fitName(const std::string& directory, const std::string& name)
{
    return fitName(nameMaxOf(directory), name);
}

std::string ProcessFiles::fitName(std::size_t most, const std::string& name)
{
    if (name.size() <= most)
        return name;
    const std::size_t extension = extensionKept(name, most);
    std::string fitted(cutOnCharacter(name, most - extension));
    fitted.append(name, name.size() - extension);
    return fitted;
}

bool ProcessFiles::dataEndsIn(const std::string& path)
{
    LineReader reader(64 * 1024);
    if (!reader.open(path, O_NONBLOCK))
        return false;
    bool data = false;
    std::string_view line;
    while (reader.readLine(line, GroupDecoder::lineLimit)) {
        // An "end" line of its own: text may begin with "end" ("end of
        // story"), and the data's last lines may still follow in the next
        // part.
        if (data && uucodec::withoutTrailingBlanks(line) == "end")
            return true;
        data = data || uucodec::isDataLine(line);
    }
    return false;
}

bool ProcessFiles::continuesCutLine(const std::string& previous, const std::string& path)
{
    LineReader reader(LineReader::minimumBufferSize);
    if (!reader.open(previous, O_NONBLOCK) || reader.status() == nullptr || !S_ISREG(reader.status()->st_mode))
        return false;
    // Only the end of the part before is read: its last line and the one
    // before it at most.
    const std::int64_t tail = 2 * (GroupDecoder::lineLimit + 2);
    if (reader.status()->st_size > tail)
        reader.seek(reader.status()->st_size - tail);
    std::string_view line;
    std::string piece;
    while (reader.readLine(line, GroupDecoder::lineLimit)) {
        if (reader.atEnd())
            piece.assign(line);
    }
    if (piece.empty() || !reader.open(path, O_NONBLOCK))
        return false;
    if (!reader.readLine(line, GroupDecoder::lineLimit))
        return false;
    // A file of the line end alone: the piece was the whole line.
    if (line.empty() && !reader.readLine(line, GroupDecoder::lineLimit))
        return true;
    return uucodec::joinsCutLine(piece, line);
}

ProcessFiles::ProcessFiles(const std::set<std::string>& droppedFiles, JobHost* owner, DirectoryContainer* container,
                           std::set<UUDecode*>& aUUDecodeSet, std::set<UUEncode*>& aUUEncodeList)
    : owner(owner), container(container), decodeJobs(aUUDecodeSet), encodeJobs(aUUEncodeList)
{
    targetDirectory = owner->dropDirectory();
    AppendBackslash(targetDirectory);
    prepareHeap(droppedFiles.size());
    if (!sortFiles(droppedFiles))
        return;
    registerFiles();
    if (!examineGroups())
        return;
    startEncodeJobs();
}

void ProcessFiles::prepareHeap(std::size_t files)
{
    // What the batch keeps of each file (its place in a group, its look
    // for the registry, its entry there) stays until the jobs have run.
    if (files >= heapPreparedFrom)
        platform::prepareHeap(files * heapPerFile);
}

bool ProcessFiles::sortFiles(const std::set<std::string>& droppedFiles)
{
    // Pass 1, in part order (numbers in names by value): a first part opens
    // a group; a continuation part joins the group of the last first part
    // before it. `previousPart` is the file just before, when it joined a group.
    // The dropped set's own strings, sorted by reference: the set outlives
    // the batch, and a drop of thousands of files is not copied again.
    std::vector<std::reference_wrapper<const std::string>> ordered(droppedFiles.begin(), droppedFiles.end());
    std::stable_sort(ordered.begin(), ordered.end(), PartOrder());
    std::string current;
    std::string previousPart;
    // A file that begins a set but holds fewer than eight full lines, cut
    // off where a split ended its first part: it waits for the file after it.
    struct CutFirstPart {
        const std::string* path;
        std::string name;
        ClassifiedFile file;
        std::size_t filesLeft;
    };
    std::optional<CutFirstPart> cutFirst;
    std::size_t filesLeft = ordered.size();
    for (const std::string& path : ordered) {
        --filesLeft;
        std::string name;
        bool shortRun = false;
        bool cutFirstPart = false;
        unsigned dataLines = 0;
        ClassifiedFile file;
        const Classification kind = Classify(path, name, &shortRun, &dataLines, &file.opened,
                                             handOff.takesBytes() ? &file.whole : nullptr,
                                             handOff.takesDescriptor() ? &file.descriptor : nullptr, &cutFirstPart);
        // A part goes to its group with what classification learned of it;
        // a plain file's look is kept for the registry.
        if (file.opened && kind == PlainFile)
            classified.emplace(path, *file.opened);
        const auto joinGroup = [&](const UUDecodeGroup& group) {
            handOn(group, path, file, filesLeft);
            previousPart = path;
        };
        // The cut first part opens its group when this file continues its
        // data under the next name of the series: full lines, or the last
        // lines up to "end". Else it stays the plain file the rule of eight
        // makes it, as a small uuencoded file alone does.
        if (cutFirst) {
            if ((kind == ContinuationPart || (kind == PlainFile && shortRun)) && continuesSeries(*cutFirst->path, path)) {
                const UUDecodeGroup& group = openGroup(*cutFirst->path, std::move(cutFirst->name));
                handOn(group, *cutFirst->path, cutFirst->file, cutFirst->filesLeft);
                current = group.Key();
                previousPart = *cutFirst->path;
            } else {
                encodeFiles.insert(*cutFirst->path);
            }
            cutFirst.reset();
        }
        switch (kind) {
        case FirstPart: {
            const UUDecodeGroup& group = openGroup(path, std::move(name));
            joinGroup(group);
            current = group.Key();
            break;
        }
        case ContinuationPart: {
            const auto group = decodeGroups.find(current);
            previousPart.clear();
            if (group != decodeGroups.end()) {
                joinGroup(*group);
            } else if (AskOrphanPart(path) == 2) {
                CancelBatch();
                return false;
            }
            break;
        }
        case PlainFile: {
            // The last part of a split file may hold a short run: it joins
            // the part just before it when that part's data has not reached
            // its end and the two names count one series (x.009 and x.010,
            // xab and xac, FILE.001 and file.002).
            const auto group = decodeGroups.find(current);
            const bool follows = group != decodeGroups.end() && !previousPart.empty()
                && group->Parts()->count(previousPart) != 0 && continuesSeries(previousPart, path);
            if (follows && (shortRun || continuesCutLine(previousPart, path)) && !dataEndsIn(previousPart)) {
                joinGroup(*group);
                break;
            }
            // A file of the set's numbering that holds data lines is one of
            // its parts, damaged where the rule of eight lines could not see
            // it; the decoder says what is wrong with it.
            if (follows && dataLines > 0) {
                joinGroup(*group);
                break;
            }
            if (cutFirstPart)
                cutFirst = CutFirstPart{&path, std::move(name), std::move(file), filesLeft};
            else
                encodeFiles.insert(path);
            previousPart.clear();
            break;
        }
        }
    }
    if (cutFirst)
        encodeFiles.insert(*cutFirst->path);
    return true;
}

const UUDecodeGroup& ProcessFiles::openGroup(const std::string& firstPart, std::string name)
{
    const std::string beginName = name;
    if (name.empty())
        name = fallbackName(firstPart);
    if (targetNameMax == 0)
        targetNameMax = nameMaxOf(targetDirectory);
    name = fitName(targetNameMax, name);
    // Two sets that name one output (or whose long names became one
    // when shortened) are both decoded; the later one under the next
    // free name, so that neither is mixed into the other.
    const auto taken = [this](const std::string& candidate) {
        return decodeGroups.find(targetDirectory + candidate) != decodeGroups.end();
    };
    if (taken(name))
        name = nextFreeName(targetDirectory, name, taken);
    UUDecodeGroup made(targetDirectory + name, std::make_shared<UUDecodeGroup::PartSet>(), nullptr,
                       std::make_shared<HandedOnParts>());
    made.setBeginName(beginName);
    return *decodeGroups.insert(std::move(made)).first;
}

void ProcessFiles::handOn(const UUDecodeGroup& group, const std::string& path, ClassifiedFile& file,
                          std::size_t filesLeft)
{
    // In part order, as the files come: each goes at the end.
    const std::string& part = *group.Parts()->insert(group.Parts()->end(), path);
    if (!file.opened)
        return;
    HandedOnParts& handedOn = *group.partsRead();
    // A group of many parts grows its list once, by the files still to
    // come, not step by step: room never written to is never touched.
    if (handedOn.size() >= 64)
        handedOn.growBy(filesLeft + 1);
    handedOn.add(part, handOff.handOn(*file.opened, std::move(file.whole), std::move(file.descriptor)));
}

bool ProcessFiles::examineGroups()
{
    // Pass 2: each group as it stood when the pass began, in key order. A
    // renamed group is examined at once under its new name and not again.
    std::vector<std::string> keys;
    keys.reserve(decodeGroups.size());
    for (const UUDecodeGroup& group : decodeGroups)
        keys.push_back(group.Key());
    for (const std::string& key : keys) {
        if (!examineGroup(key))
            return false;
    }
    return true;
}

void ProcessFiles::startEncodeJobs()
{
    // Pass 3.
    for (const std::string& path : encodeFiles)
        startJob(path, [&] { encodeJobs.insert(new UUEncode(path, owner, container, encodeJobFiles[path])); });
}

void ProcessFiles::registerFiles()
{
    // Every file the batch's jobs will read is entered before the first job
    // starts, so that no job of the batch writes over one of them.
    GroupSet registered;
    for (const UUDecodeGroup& group : decodeGroups) {
        auto files = std::make_shared<JobFiles>(batchFiles, *group.Parts()->begin());
        const std::shared_ptr<HandedOnParts>& partsRead = group.partsRead();
        files->reserveInputs(group.Parts()->size());
        // The parts handed on are in part order, each named by the parts
        // set's own string: they are met one by one on the way through.
        auto read = partsRead->entries().begin();
        for (const std::string& part : *group.Parts()) {
            // Taken as classification found it: each file is looked at once.
            if (read != partsRead->entries().end() && read->path == &part)
                files->addInput(part, (read++)->part.status());
            else
                addInput(*files, part);
        }
        UUDecodeGroup entered(group.Key(), group.Parts(), std::move(files), partsRead->empty() ? nullptr : partsRead);
        entered.setBeginName(group.beginName());
        registered.insert(std::move(entered));
    }
    decodeGroups.swap(registered);
    for (const std::string& path : encodeFiles) {
        auto files = std::make_shared<JobFiles>(batchFiles, path);
        addInput(*files, path);
        encodeJobFiles.emplace(path, std::move(files));
    }
    classified.clear();
}

void ProcessFiles::addInput(JobFiles& files, const std::string& path) const
{
    if (const auto opened = classified.find(path); opened != classified.end())
        files.addInput(path, opened->second);
    else
        files.addInput(path);
}

void ProcessFiles::startJob(const std::string& path, const std::function<void()>& start)
{
    // A job that cannot be started (no thread left for its worker, no
    // memory) is reported like any failed job; the batch goes on.
    try {
        start();
    } catch (const std::exception& exception) {
        showBatchMessage(fillText(loadText(jobNotStartedText), std::vector<std::string>{path, exception.what()}),
                         platform::MessageIcon::error);
    }
}

void ProcessFiles::showBatchMessage(const std::string& text, platform::MessageIcon icon)
{
    platform::MessageBox(text, icon).owner(owner->ownerWindow(), owner->ownerTitle()).help(batchHelpId).show();
}

int ProcessFiles::askOkCancel(const std::string& text, platform::MessageIcon icon)
{
    const platform::MessageResult answer = platform::MessageBox(text, icon)
                                               .owner(owner->ownerWindow(), owner->ownerTitle())
                                               .buttons(platform::MessageButtons::okCancel)
                                               .help(batchHelpId)
                                               .show();
    return answer == platform::MessageResult::cancel ? 2 : 1;
}

void ProcessFiles::cancelFromPass2()
{
    if (!decodeJobs.empty())
        requestDecodeStop();
    CancelBatch();
}

bool ProcessFiles::examineGroup(std::string key)
{
    for (;;) {
        const auto group = decodeGroups.find(key);
        if (group == decodeGroups.end())
            return true;
        const auto parts = group->Parts();
        const auto files = group->files();
        const auto partsRead = group->partsRead();

        const bool confirmOrder = settings == nullptr || settings->DecodeConfirmFileOrder() != 0;
        const bool asksOrder = confirmOrder && parts->size() > 1;
        const auto overwriting = [] { return settings != nullptr && settings->DecodeOverwriteFiles() != 0; };
        // An output another job reads or writes is not written, and the
        // group keeps its parts. Before a question about the group this is a
        // look of its own; with no question to come, the claim made at once
        // is the look, and the file system is asked once instead of twice.
        std::string otherJob;
        OutputClaim claim;
        struct stat named {};
        bool namedKnown = false;
        // A group that is not decoded reads nothing: its parts are free for
        // other batches before the message is shown, and a job that has
        // ended is named by nothing.
        const auto leaveOut = [&] {
            if (files)
                files->finish();
            decodeGroups.erase(group);
        };
        const auto refuseInUse = [&] {
            const std::string text = otherJob.empty()
                ? fillText(loadText(outputOfDropText), key)
                : fillText(loadText(outputInUseText), std::vector<std::string>{key, otherJob});
            leaveOut();
            showBatchMessage(text, platform::MessageIcon::error);
        };
        const bool asksFirst = asksOrder || !overwriting();
        if (files && asksFirst && files->inUse(key, &otherJob)) {
            refuseInUse();
            return true;
        }

        if (asksOrder && ConfirmFileOrder(key) == 2) {
            cancelFromPass2();
            return false;
        }
        if (files && !asksFirst) {
            claim = files->claimJobOutput(key, &otherJob, named);
            if (!claim) {
                refuseInUse();
                return true;
            }
            // What the claim saw answers for anything but a link.
            namedKnown = !S_ISLNK(named.st_mode);
        }

        // A directory is never offered for overwriting, nor replaced.
        if (namedKnown ? S_ISDIR(named.st_mode) : isDirectory(key)) {
            leaveOut();
            showBatchMessage(fillText(loadText(directoryText), key), platform::MessageIcon::error);
            return true;
        }

        bool renamed = false;
        if (!overwriting() && existsForReading(key)) {
            // The answer is about the file the user was asked about: the job
            // replaces that one, and asks again about any other it finds
            // under the name when its output takes it.
            struct stat asked {};
            const bool askedKnown = ::lstat(key.c_str(), &asked) == 0;
            for (bool asking = true; asking;) {
                std::string newName;
                switch (AskOverwrite(key, newName)) {
                case OverwriteAnswer::overwrite:
                    if (files && askedKnown)
                        files->mayReplace(FileIdentity{asked.st_dev, asked.st_ino});
                    asking = false;
                    break;
                case OverwriteAnswer::skip:
                    leaveOut();
                    return true;
                case OverwriteAnswer::cancelAll:
                    cancelFromPass2();
                    return false;
                case OverwriteAnswer::newName: {
                    std::string newKey = newName;
                    if (newKey.find('/') == std::string::npos)
                        newKey = targetDirectory + newKey;
                    // Another group of this batch has that output, or another
                    // job reads or writes it: the question comes again.
                    if (newKey != key
                        && (decodeGroups.find(newKey) != decodeGroups.end() || (files && files->inUse(newKey)))) {
                        showBatchMessage(fillText(loadText(nameInUseText), newKey), platform::MessageIcon::warning);
                        break;
                    }
                    UUDecodeGroup asNamed(newKey, parts, files, partsRead);
                    asNamed.setBeginName(group->beginName());
                    decodeGroups.erase(group);
                    decodeGroups.insert(std::move(asNamed));
                    key = newKey;
                    renamed = true;
                    asking = false;
                    break;
                }
                }
            }
        }
        if (renamed)
            continue;

        // The output is the job's from here on: no group examined later
        // (another spelling of the name, on a file system that ignores case)
        // and no other job can take it before the job opens it.
        if (files) {
            if (!claim)
                claim = files->claimOutput(key, &otherJob);
            if (!claim) {
                refuseInUse();
                return true;
            }
            // The job takes a claim made with its look at the name as its
            // output's claim, without looking again.
            files->holdJobOutput(std::move(claim));
        }
        startJob(key, [&] { decodeJobs.insert(new UUDecode(*group, owner, container)); });
        return true;
    }
}

int ProcessFiles::ConfirmFileOrder(const std::string&)
{
    return askOkCancel(loadText(fileOrderText), platform::MessageIcon::information);
}

int ProcessFiles::AskOrphanPart(const std::string& partPath)
{
    // The whole path: the file name alone does not tell which of the
    // dropped files with that name is meant.
    return askOkCancel(fillText(loadText(orphanPartText), partPath), platform::MessageIcon::warning);
}

OverwriteAnswer ProcessFiles::AskOverwrite(const std::string& outputPath, std::string& newName)
{
    const int result = owner->AskOverwrite(outputPath, outputPath, newName);
    return overwriteAnswerOf(result, newName);
}
