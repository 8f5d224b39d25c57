/*
 * Supplies shared test fixtures: a settings text with defaults, unique temporary directories that
 * are removed together with their content, a mounted case-insensitive directory, the english
 * language library, and message boxes that record each request and answer from a queue. The
 * message box handler and its owner share one locked state, so requests made from job threads can
 * be read back by the test.
 */
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/resourcelibrary.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <unistd.h>

namespace testing_support {

const char* const defaultsFile =
    "[Kestal]\n"
    "default left dir=\n"
    "default right dir=\n"
    "confirm Exit=1\n"
    "confirm file delete=1\n"
    "uudecode confirm file-order=1\n"
    "uudecode overwrite Files=0\n"
    "uudecode delete source=0\n"
    "output file-name=1\n"
    "uuencode overwrite files=0\n"
    "enable multi-part output=1\n"
    "max part-size=32\n"
    "language=english\n";


namespace {

// True only when the shell command exits with status 0; all of its output is thrown away.
bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Collects standard output and strips trailing newlines and spaces, so the device path from
// losetup comes back bare; if popen fails, the result is empty.
std::string output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            text += buffer;
        ::pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

CaseInsensitiveDir::CaseInsensitiveDir(Kind kind)
{
    // Without root, nothing is mounted and why_ holds the reason.
    if (::geteuid() != 0) {
        why_ = "mounting a FAT or exFAT image needs root";
        return;
    }
    const std::string image = dir_.str() + "/image";
    mountPoint_ = dir_.str() + "/mount";
    std::filesystem::create_directories(mountPoint_);
    // The image is an empty file resized to 16 MiB (16 << 20 bytes).
    std::filesystem::resize_file(dir_.write("image", ""), 16u << 20);
    // Kind any tries a loop-mounted FAT image first; any other kind, or a failed FAT attempt,
    // falls back to exFAT through FUSE on a loop device that losetup picks.
    if (kind == Kind::any && Run("mkfs.vfat " + image) && Run("mount -o loop -t vfat " + image + " " + mountPoint_)) {
        mounted_ = true;
    } else if (Run("mkfs.exfat " + image)) {
        loopDevice_ = output("losetup -f --show " + image);
        mounted_ = !loopDevice_.empty() && Run("mount.exfat-fuse " + loopDevice_ + " " + mountPoint_);
    }
    if (!mounted_) {
        why_ = kind == Kind::exfat
            ? "no exFAT image could be mounted through FUSE (needs exfatprogs, exfat-fuse and /dev/fuse)"
            : "neither a loop-mounted FAT image nor an exFAT image through FUSE could be mounted "
              "(needs dosfstools and vfat, or exfatprogs and exfat-fuse)";
        return;
    }
    // Writing "probe" and then looking for "PROBE" checks that the mount really ignores letter
    // case; a mount that tells cases apart counts as not mounted.
    std::ofstream(mountPoint_ + "/probe") << "x";
    if (!std::filesystem::exists(mountPoint_ + "/PROBE")) {
        why_ = "the mounted image tells letter cases apart";
        mounted_ = false;
    }
    std::filesystem::remove(mountPoint_ + "/probe");
}

CaseInsensitiveDir::~CaseInsensitiveDir()
{
    // Unmounting is tried whenever a mount point was set, even if the mount failed or was rejected
    // by the probe, and a loop device from losetup is detached.
    if (!mountPoint_.empty())
        Run("umount " + mountPoint_);
    if (!loopDevice_.empty())
        Run("losetup -d " + loopDevice_);
}

TempDir::TempDir()
{
    // The process id, a counter shared by every TempDir in the process and a random number
    // together keep names apart within one process and between processes.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    path_ = std::filesystem::temp_directory_path()
        / ("kestal-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir()
{
    // Every call below takes an error_code, so the destructor never throws; an error ends the
    // walk.
    std::error_code ec;
    // Give back write permission that a test took away, so removal works.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Directory symlinks are skipped because permissions() follows symlinks and would change
        // their targets.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The top directory itself is not visited by the iterator, so it is handled separately.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const
{
    // A name may contain subdirectories, which must already exist; an existing file is truncated,
    // and the full path is returned even if the write failed.
    const auto full = path_ / name;
    std::ofstream out(full, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full.string();
}

// A file that cannot be opened gives an empty string, because streaming a null buffer only sets
// the fail bit.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The guard is given the library's raw pointer while library_ keeps ownership.
LanguageFixture::LanguageFixture()
    : library_(std::make_unique<platform::ResourceLibrary>("english")),
      guard_(library_.get())
{
}

// Defined here, where platform::ResourceLibrary is a complete type, as unique_ptr's deleter
// requires.
LanguageFixture::~LanguageFixture() = default;

// Shared between the fixture and the installed handler, which holds its own shared_ptr, so the
// state stays alive as long as either of them exists.
struct ScriptedMessageBoxes::State {
    std::mutex mutex;
    std::deque<platform::MessageResult> answers;
    std::vector<platform::MessageBoxRequest> shown;
};

ScriptedMessageBoxes::ScriptedMessageBoxes(std::vector<platform::MessageResult> answers)
    : state_(std::make_shared<State>())
{
    state_->answers.assign(answers.begin(), answers.end());
    auto state = state_;
    previous_ = platform::setMessageBoxHandler([state](const platform::MessageBoxRequest& request) {
        // A real box runs an event loop before it is answered: whatever was
        // posted meanwhile is handled inside it, and so it is here.
        const QCoreApplication* app = QCoreApplication::instance();
        // Posted events are delivered only on the application's own thread, and only when a
        // QCoreApplication exists.
        if (app != nullptr && QThread::currentThread() == app->thread())
            QCoreApplication::sendPostedEvents();
        std::lock_guard lock(state->mutex);
        state->shown.push_back(request);
        // Each request is recorded first; once the scripted answers run out,
        // platform::defaultAnswer decides.
        if (state->answers.empty())
            return platform::defaultAnswer(request);
        const auto answer = state->answers.front();
        state->answers.pop_front();
        return answer;
    });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes()
{
    // Restores whatever handler was installed before, so nested instances have to be destroyed in
    // reverse order of creation.
    platform::setMessageBoxHandler(previous_);
}

void ScriptedMessageBoxes::push(platform::MessageResult answer)
{
    std::lock_guard lock(state_->mutex);
    state_->answers.push_back(answer);
}

std::vector<platform::MessageBoxRequest> ScriptedMessageBoxes::shown() const
{
    std::lock_guard lock(state_->mutex);
    // Returns a copy taken under the lock, so callers can index it while job threads keep adding
    // requests.
    return state_->shown;
}

std::size_t ScriptedMessageBoxes::count() const
{
    std::lock_guard lock(state_->mutex);
    return state_->shown.size();
}

} // namespace testing_support
