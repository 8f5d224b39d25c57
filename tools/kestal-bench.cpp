// kestal-bench: does with the given files what dropping them on a panel that
// shows OUTDIR does — classification, decode groups, encode jobs with
// automatic names — with the engine the program runs, but without a display.
// Every question gets the answer of a new settings file, except that existing
// outputs are overwritten. It prints the full path of every output file
// written, one a line, and with --time the bytes and seconds of each job.
#include "core/commands.h"
#include "engine/decode.h"
#include "core/directory.h"
#include "engine/encode.h"
#include "engine/linedecode.h"
#include "headlesshost.h"
#include "core/language.h"
#include "platform/iexception.h"
#include "platform/memory.h"
#include "platform/messagebox.h"
#include "platform/resourcelibrary.h"
#include "core/settings.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: kestal-bench [--time] [--part-size KB] [--no-split] [--line-decoder FORM] OUTDIR FILE...\n"
                 "  --time          print the bytes and seconds of each job\n"
                 "  --part-size KB  split encoded output into parts of KB kilobytes (default 32)\n"
                 "  --no-split      write each encoded output as one file\n"
                 "  --line-decoder FORM  decode full lines with FORM (scalar, sse41, avx2, avx512)\n"
                 "                  instead of the best this processor has\n");
}

bool parseKilobytes(const char* text, std::uint32_t& value)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed > 0xFFFFFFFFull || text[0] == '-')
        return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

// A settings file of our own, with the defaults of a new one, removed again
// at the end.
class ScratchSettings {
public:
    ScratchSettings()
    {
        // In memory where possible: the settings file is flushed to disk
        // when it is written, and on a disk file system that flush would
        // wait behind the outputs of whatever ran before.
        char inMemory[] = "/dev/shm/kestal-bench-XXXXXX";
        char onDisk[] = "/tmp/kestal-bench-XXXXXX";
        const char* made = ::mkdtemp(inMemory);
        if (made == nullptr)
            made = ::mkdtemp(onDisk);
        if (made == nullptr)
            throw IAccessError(std::string("cannot create a temporary directory: ") + std::strerror(errno));
        directory_ = made;
        profile_ = std::make_unique<SettingsProfile>(directory_ + "/kestal.ini", SettingsProfile::Create::yes);
        settings = profile_.get();
    }
    ~ScratchSettings()
    {
        settings = nullptr;
        // The file goes anyway; writing it back first would only make the
        // run wait for its flush behind the outputs just written.
        profile_->closeWithoutWriting();
        profile_.reset();
        std::error_code ec;
        std::filesystem::remove_all(directory_, ec);
    }
    SettingsProfile& operator*() { return *profile_; }

private:
    std::string directory_;
    std::unique_ptr<SettingsProfile> profile_;
};

std::uint64_t fileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// Which of the given paths are regular files. A directory that many of them
// share is listed once (readdir tells each name's type) instead of each file
// being looked at; a name it does not list as a regular file (a link, a type
// it does not tell) is looked at with stat.
class RegularFiles {
public:
    void listDirectoriesOf(const std::vector<std::pair<std::string, const char*>>& paths)
    {
        std::unordered_map<std::string_view, std::size_t> named;
        for (const auto& path : paths)
            ++named[directoryOf(path.first)];
        for (const auto& [directory, count] : named) {
            if (count < listFrom)
                continue;
            DIR* listing = ::opendir(directory.empty() ? "/" : std::string(directory).c_str());
            if (listing == nullptr)
                continue;
            // The names alone: most fit in a string without an allocation.
            Names& names = listed_[std::string(directory)];
            while (const dirent* entry = ::readdir(listing)) {
                if (entry->d_type == DT_REG)
                    names.emplace(entry->d_name);
            }
            ::closedir(listing);
        }
    }

    bool contains(const std::string& path) const
    {
        const std::size_t slash = path.rfind('/');
        if (const auto names = listed_.find(directoryOf(path)); slash != std::string::npos && names != listed_.end()
            && names->second.find(std::string_view(path).substr(slash + 1)) != names->second.end())
            return true;
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec);
    }

private:
    static constexpr std::size_t listFrom = 16;

    struct ViewHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using Names = std::unordered_set<std::string, ViewHash, std::equal_to<>>;

    static std::string_view directoryOf(std::string_view path) { return path.substr(0, path.rfind('/')); }

    std::unordered_map<std::string, Names, ViewHash, std::equal_to<>> listed_;
};

// Whether a path is absolute and lexically normal: no empty, "." or ".."
// component and no slash at its end.
bool isNormalAbsolute(std::string_view path)
{
    if (path.size() < 2 || path[0] != '/' || path.back() == '/')
        return false;
    for (std::size_t start = 1; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Seconds count from the start of the batch, so they are each job's own
// only when one job runs at a time.
void printTime(const char* kind, const std::string& path, const char* verb, std::uint64_t bytes, double seconds)
{
    const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0;
    std::printf("time: %s %s %s %llu bytes in %.3f s (%.1f MB/s)\n", kind, path.c_str(), verb,
                static_cast<unsigned long long>(bytes), seconds, rate);
}

int Run(int argc, char** argv)
{
    bool time = false;
    bool split = true;
    std::uint32_t partSize = 32;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            ++i;
            break;
        }
        if (option == "--time") {
            time = true;
        } else if (option == "--no-split") {
            split = false;
        } else if (option == "--part-size") {
            if (i + 1 >= argc || !parseKilobytes(argv[i + 1], partSize)) {
                std::fprintf(stderr, "kestal-bench: --part-size needs a number of kilobytes\n");
                return 2;
            }
            ++i;
        } else if (option == "--line-decoder") {
            // For benchmarks that set the vector forms against the scalar one.
            using uucodec::linedecode::Form;
            const std::string name = i + 1 < argc ? argv[i + 1] : "";
            const Form form = name == "scalar" ? Form::scalar
                : name == "sse41"              ? Form::sse41
                : name == "avx2"               ? Form::avx2
                                               : Form::avx512;
            if ((name != "scalar" && name != "sse41" && name != "avx2" && name != "avx512")
                || !uucodec::linedecode::useForm(form)) {
                std::fprintf(stderr,
                             "kestal-bench: --line-decoder needs scalar, sse41, avx2 or avx512, one this processor has\n");
                return 2;
            }
            ++i;
        } else if (option == "--help") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "kestal-bench: unknown option %s\n", option.c_str());
            usage();
            return 2;
        }
    }
    if (argc - i < 2) {
        usage();
        return 2;
    }

    std::error_code ec;
    std::string outputDirectory = std::filesystem::absolute(argv[i++], ec).lexically_normal().string();
    if (ec || !std::filesystem::is_directory(outputDirectory, ec)) {
        std::fprintf(stderr, "kestal-bench: %s is not a directory\n", outputDirectory.c_str());
        return 1;
    }
    AppendBackslash(outputDirectory);

    // The current directory once, not once for every file of a large set.
    const std::filesystem::path current = std::filesystem::current_path(ec);
    // The names as the drop gets them; gone before the drop runs, whose
    // memory takes their place.
    std::vector<std::pair<std::string, const char*>> given;
    {
        given.reserve(static_cast<std::size_t>(argc - i));
        for (; i < argc; ++i) {
            // A name that is absolute and normal already (as a shell's
            // glob of an absolute directory gives them) is taken as it is:
            // a path object for each of thousands of names costs more than
            // the batch's own look at the file.
            if (isNormalAbsolute(argv[i])) {
                given.emplace_back(argv[i], argv[i]);
                continue;
            }
            const std::filesystem::path named(argv[i]);
            given.emplace_back((named.is_absolute() ? named : current / named).lexically_normal().string(), argv[i]);
        }
        RegularFiles regular;
        regular.listDirectoriesOf(given);
        for (const auto& [path, argument] : given) {
            if (ec || !regular.contains(path)) {
                std::fprintf(stderr, "kestal-bench: %s is not a file\n", argument);
                return 1;
            }
        }
    }

    // Every message goes to standard error; a question gets its default
    // button, as a new settings file would have the program ask it.
    std::atomic<unsigned> errors{0};
    platform::setMessageBoxHandler([&errors](const platform::MessageBoxRequest& request) {
        std::fprintf(stderr, "kestal-bench: %s\n", request.text.c_str());
        if (request.icon == platform::MessageIcon::error)
            ++errors;
        return platform::defaultAnswer(request);
    });

    platform::ResourceLibrary language("english");
    struct LanguageGuard {
        explicit LanguageGuard(platform::ResourceLibrary* library) { languageLibrary = library; }
        ~LanguageGuard() { languageLibrary = nullptr; }
    } languageGuard(&language);
    ScratchSettings scratch;
    (*scratch).SetDecodeOverwriteFiles(1);
    (*scratch).SetEncodeOverwriteFiles(1);
    (*scratch).SetMultiPartOutput(split ? 1 : 0);
    (*scratch).SetMaxPartSize(partSize);

    // A failure that ends the batch is printed like the messages; the jobs
    // started before it run on and are awaited below.
    DropQueue::Hooks hooks;
    hooks.showFailure = [&errors](const std::string& text) {
        std::fprintf(stderr, "kestal-bench: %s\n", text.c_str());
        ++errors;
    };
    HeadlessJobHost host(outputDirectory, std::move(hooks));
    const auto start = std::chrono::steady_clock::now();
    // The drop's own set orders the names and takes each once.
    for (auto& named : given)
        host.drops.fileDropped(std::move(named.first));
    std::vector<std::pair<std::string, const char*>>().swap(given);
    host.drops.dropComplete();

    host.waitForJobs(std::chrono::hours(24), [&](const HeadlessJobHost::FinishedJob& job) {
        if (!time)
            return;
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        if (auto* decode = std::get_if<UUDecode*>(&job)) {
            // The job has let go of its parts by now; its output tells the size.
            printTime("decode", (*decode)->decodeGroup().Key(), "wrote", fileSize((*decode)->decodeGroup().Key()),
                      seconds.count());
        } else if (auto* encode = std::get_if<UUEncode*>(&job)) {
            printTime("encode", (*encode)->input(), "read", (*encode)->inputBytes(), seconds.count());
        }
    });

    for (const auto& path : host.createdFiles())
        std::printf("%s\n", path.c_str());
    return errors == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread: the allocator's settings are the process's.
    platform::setUpAllocator();
    try {
        return Run(argc, argv);
    } catch (const IException& e) {
        std::fprintf(stderr, "kestal-bench: %s\n", e.text().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestal-bench: %s\n", e.what());
    }
    return 1;
}
