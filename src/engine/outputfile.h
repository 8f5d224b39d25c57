#pragma once

#include "platform/filedescriptor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The identity of a file on disk: two paths name one file when these match.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of what a path names now (symbolic links followed); false
// when it names nothing that can be examined.
bool identityOf(const std::string& path, FileIdentity& identity);
bool identityOf(int fd, FileIdentity& identity);

// The existence probe before an output is written: a file counts as present
// when it can be opened for reading. One that exists but cannot be read counts
// as absent, as no overwrite question could show it anyway.
bool existsForReading(const std::string& path);

// The longest file name the directory's file system takes (255 on most).
// One look per call: callers that name many files in one directory ask once.
std::size_t nameMaxOf(const std::string& directory);

// A job's output file over a POSIX descriptor.
//
// Opening creates or empties the file, but never writes through a symbolic
// link: a link found under the name is removed and a fresh file created in
// its place, so a planted link cannot redirect an output elsewhere. Files the
// caller protects (the job's input, its earlier parts) are recognised by
// identity before anything is truncated.
//
// Writes are collected in a large buffer; in per-line mode each writeLine
// goes to the file at once as a single write, so an encoder's output grows
// on disk line by line. The first failure sticks: later writes do nothing,
// and the errno that caused it stays available for the message.
class OutputFile {
public:
    enum class FlushMode { buffered, perLine };
    enum class OpenResult { opened, failed, protectedFile };

    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether a file found under the name must be left alone.
    using Protect = std::function<bool(const FileIdentity&)>;

    OpenResult open(const std::string& path, FlushMode mode = FlushMode::buffered,
                    const std::vector<FileIdentity>& protect = {});
    OpenResult open(const std::string& path, FlushMode mode, const Protect& protect);
    // Takes a file just made new under `path` (O_EXCL) as the open output.
    OpenResult adopt(const std::string& path, platform::FileDescriptor&& fd, FlushMode mode);

    // Creates a new file beside `finalPath` whose name says it is unfinished
    // ("NAME.kestal-unfinished-XXXXXX"), never an existing one; path() is
    // that name until commit. The file at `finalPath` is left alone until
    // the output is committed, so a stopped or failed job replaces nothing.
    // `nameMax`, when known, is nameMaxOf the final path's directory; 0
    // asks the directory.
    OpenResult openUnfinished(const std::string& finalPath, FlushMode mode = FlushMode::buffered,
                              std::size_t nameMax = 0);
    const std::string& finalPath() const { return finalPath_; }
    bool unfinished() const { return !finalPath_.empty(); }

    // Whether the new name must be on disk before commit returns. The file's
    // own sync always comes first, so no short file ever appears under the
    // final name; a crash before the directory reaches the disk can at worst
    // leave the whole file under its unfinished name. Only a caller that
    // goes on to delete what the file came from needs the name itself kept.
    enum class NameSync { withDirectory, fileOnly };

    // What the final name may replace when a file stands there already:
    // the one file an overwrite answer was about (its identity, that of the
    // name itself or of where a link leads), or any file (the setting
    // overwrites existing outputs). Nothing else is ever replaced.
    struct Replaceable {
        bool any = false;
        std::optional<FileIdentity> file;
    };
    // Why commit left the final name alone.
    enum class Refusal { none, protectedFile, taken };

    // The unfinished file takes its final name: flushed, synced to disk,
    // given the final name without replacing anything (renameat2 with
    // RENAME_NOREPLACE; where the file system lacks it, the name is made
    // with O_EXCL first and the file renamed over that placeholder) and,
    // with `NameSync::withDirectory`, the directory synced. So the file
    // system itself says when the name is taken, also under a spelling our
    // own keys do not fold. A file found there is replaced only when
    // `replaceable` covers it, and never when its identity is in `protect`
    // (or it is a link to one) or it is a directory. False when the name is
    // not taken: `refusal` (when given) says `protectedFile`, or `taken`
    // with takenBy() the file found, for a question and another try; or
    // error() is set when anything failed. The file stays open, and the
    // unfinished file is still there for another commit or discard.
    bool commit(const Protect& protect, const Replaceable& replaceable, Refusal* refusal = nullptr,
                NameSync sync = NameSync::withDirectory);
    // What stood under the final name when commit found it taken.
    const FileIdentity& takenBy() const { return takenBy_; }
    // Another final name for the unfinished file, in the same directory or
    // another on the same file system (a name the user chose instead).
    void setFinalPath(std::string path) { finalPath_ = std::move(path); }
    // Closes and removes the unfinished file (a stopped or failed job's);
    // a regular file written in place goes too, while its name still holds
    // it (open or closed since).
    void discard();
    // Whether the open file is still linked under path() as the same file
    // (nobody removed or replaced it since it was written).
    bool stillInPlace() const;

    bool isOpen() const { return fd_.isOpen(); }
    // Open and no write has failed.
    bool good() const { return fd_.isOpen() && error_ == 0; }
    // The errno of the first failure (opening, writing, closing), 0 when none.
    int error() const { return error_; }
    std::string errorText() const;
    const std::string& path() const { return path_; }
    // The file's identity, valid while it is open.
    const FileIdentity& identity() const { return identity_; }
    // Bytes handed to the file so far, buffered ones included.
    std::uint64_t bytesWritten() const { return bytesWritten_; }

    bool write(const void* data, std::size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    // The text and CR LF; in per-line mode also written out at once.
    bool writeLine(std::string_view text);
    // Bytes the caller gathered into a block of its own (a decoder's output
    // block): they go to the file at once, after whatever is buffered, and
    // are not copied into the buffer first, which is not made for them.
    bool writeBlock(const void* data, std::size_t size);
    // A line that carries its own CR LF. In per-line mode with nothing
    // buffered it goes to the file straight from the caller's bytes.
    bool writeEndedLine(std::string_view line);
    bool flush();
    // Flushes and closes; false when anything failed since the last open,
    // the opening itself included.
    bool close();

private:
    // Closes what is open and starts afresh for `path`.
    void reset(const std::string& path, FlushMode mode);
    bool writeAll(const char* data, std::size_t size);
    void fail(int error);
    // A buffer of at least `size` bytes that keeps what it holds; never
    // zero-filled, as every byte is written before it is read.
    void growBuffer(std::size_t size);
    bool renameOverFinal(const Protect& protect, const Replaceable& replaceable, Refusal& refusal);
    // The final name taken without replacing: 0, or the errno (EEXIST when
    // it is taken).
    int renameWithoutReplacing();

    // The most the buffer grows to.
    static constexpr std::size_t bufferSize = 256 * 1024;

    platform::FileDescriptor fd_;
    int error_ = 0;
    FlushMode mode_ = FlushMode::buffered;
    std::string path_;
    std::string finalPath_;  // set while the file has its unfinished name
    FileIdentity identity_;
    FileIdentity takenBy_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::uint64_t bytesWritten_ = 0;
};
