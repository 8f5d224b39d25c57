#pragma once

#include "engine/handedonpart.h"
#include "platform/filedescriptor.h"
#include "platform/iobuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>

// The engine's buffered text input. A line ends at LF, and a CR right before
// the LF belongs to the line end, so text written with CR LF and with LF alone
// reads the same. Lines are handed out as views into the buffer; a line longer
// than the caller's limit is handed out in pieces of at most that length.
//
// A UTF-8 byte-order mark at the very start of a file (what some editors
// write before the first line) belongs to no line. A CR at the very end of a
// file, where the LF that would follow it is missing or cut off, belongs to
// the line end as well.
//
// The state follows an input stream's: a read that ends at the end of the file
// without a line end sets atEnd; a read that yields no line (or an I/O error)
// sets failed as well; a seek clears both.
class LineReader {
public:
    // What happens to a line of exactly `limit` characters. `endsLine` takes
    // its line end with it. `leavesEmptyLine` reads it the way a fixed-size
    // buffer does: the characters fill the buffer, and the line end that
    // follows them is read as a line of its own, an empty one.
    enum class FullLine { endsLine, leavesEmptyLine };

    static constexpr std::size_t defaultBufferSize = 1 << 20;
    static constexpr std::size_t minimumBufferSize = 4096;

    // The buffer is made when a file is opened, as large as the file (and a
    // little more) but no larger than `bufferSize` and no smaller than
    // minimumBufferSize: a small file costs little. A decode job reads with
    // the default size, classification with minimumBufferSize (one buffer
    // for all the files it looks at).
    explicit LineReader(std::size_t bufferSize = defaultBufferSize);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Opens a file for reading; false (with the errno in error()) when it
    // cannot be opened, and the reader is then failed. `extraFlags` go to
    // open(2) as well (O_NONBLOCK, for instance).
    bool open(const std::string& path, int extraFlags = 0);
    // Reads a whole regular file that was read before instead of opening it
    // again: `bytes` are all of it, and `status` is what fstat said of it
    // then. The reader takes the buffer over as its own, without a copy, and
    // is open until close, with no descriptor.
    void adopt(platform::IoBuffer&& bytes, const struct stat& status);
    // Reads a regular file that was opened before, from its start, over
    // that descriptor: fstat is asked again, as open does, unless `status`
    // tells what it said when the descriptor was opened (the file is then
    // the one looked at). A regular file is read at explicit offsets, so
    // its descriptor's own offset stays at the start and can be handed on
    // (takeDescriptor) after reading.
    bool open(platform::FileDescriptor&& fd, const struct stat* status = nullptr);
    platform::FileDescriptor takeDescriptor();
    // How a part that its batch handed on was opened.
    enum class Taken { notOpened, asHandedOn, changedSince };
    // Reads a part that its batch handed on: over its bytes or its
    // descriptor when it holds one (adopt, open), else opened by `path`
    // (with `extraFlags`), and then asHandedOn only when fstat finds the
    // file the batch took.
    Taken open(HandedOnPart&& part, const std::string& path, int extraFlags = 0);
    // Whether the buffer holds the whole of a regular file, read from its
    // start, and those bytes.
    bool holdsWholeFile() const
    {
        return isOpen() && exhausted_ && bufferOffset_ == 0 && sizeAtOpen_ >= 0
            && static_cast<std::int64_t>(end_) == sizeAtOpen_;
    }
    std::string_view wholeFile() const { return std::string_view(buffer_.data(), end_); }
    void close();
    // Closes the file and gives the buffer back; the next open makes a new one.
    void release();
    bool isOpen() const { return fd_.isOpen() || adopted_; }
    int descriptor() const { return fd_.get(); }
    // What fstat said of the open file when it was opened (its identity,
    // size and modification time), or null when closed or it could not say.
    const struct stat* status() const { return statusKnown_ ? &status_ : nullptr; }

    // The next line, without its line end, in `line`; false when no line
    // could be read. The view stays valid until the reader must fetch more of
    // the file, which reserve lets the caller rule out for a stretch of reads.
    bool readLine(std::string_view& line, std::size_t limit, FullLine rule = FullLine::endsLine)
    {
        // Only the file's first line gets more than the next line.
        if (bufferOffset_ + static_cast<std::int64_t>(pos_) != 0 || !isOpen() || failed_ || atEnd_)
            return nextLine(line, limit, rule);
        return firstLine(line, limit, rule);
    }

    // The file's first line is read as `piece` followed by it: the start of
    // the line that the end of the file before it cut off. Until close.
    void joinFirstLine(std::string piece) { piece_ = std::move(piece); }

    // The unread bytes in the buffer, and a way past some of them: for a
    // reader that takes whole lines straight from the buffer.
    std::string_view buffered() const { return std::string_view(buffer_.data() + pos_, end_ - pos_); }
    void skip(std::size_t bytes) { pos_ += bytes; }

    // Makes sure that at least `bytes` unread bytes are in the buffer (or all
    // that is left of the file), so reads covering no more than that return
    // views that stay valid together. Invalidates earlier views.
    void reserve(std::size_t bytes);

    // The file offset of the next line.
    std::int64_t tell() const { return bufferOffset_ + static_cast<std::int64_t>(pos_); }
    // Returns to an offset; no system call when the offset lies in the buffer.
    bool seek(std::int64_t offset);

    bool good() const { return !atEnd_ && !failed_; }
    bool atEnd() const { return atEnd_; }
    bool failed() const { return failed_; }
    // Leaves the reader failed: no further line is read until a seek.
    void setFailed() { failed_ = true; }
    // The errno of an open or read failure, 0 when none.
    int error() const { return error_; }
    // A regular file that came to its end before the size it had when it
    // was opened: it shrank while it was read.
    bool shrank() const { return exhausted_ && sizeAtOpen_ >= 0 && bufferOffset_ + static_cast<std::int64_t>(end_) < sizeAtOpen_; }

private:
    // Reads more of the file behind the unread bytes; false when nothing
    // more came (end of file or an error).
    bool fill();
    // readLine without what the start of the file gets, and with it.
    bool nextLine(std::string_view& line, std::size_t limit, FullLine rule);
    bool firstLine(std::string_view& line, std::size_t limit, FullLine rule);
    // The start of open: closed, nothing read, no state.
    void startOver();
    // The rest of open, once the descriptor is there; `known` is what fstat
    // said of it already, if anything (null: it is asked).
    bool opened(const struct stat* known = nullptr);

    platform::IoBuffer buffer_;
    std::size_t bufferLimit_;
    std::int64_t sizeAtOpen_ = -1;  // -1: not a regular file
    struct stat status_ {};
    bool statusKnown_ = false;
    platform::FileDescriptor fd_;
    bool adopted_ = false;  // open over bytes read before, without a descriptor
    std::size_t pos_ = 0;   // next unread byte
    std::size_t end_ = 0;   // bytes valid in the buffer
    std::int64_t bufferOffset_ = 0;  // file offset of buffer_[0]
    bool exhausted_ = false;  // the file has no bytes beyond buffer_[end_)
    bool atEnd_ = false;
    bool failed_ = false;
    int error_ = 0;
    std::string piece_;   // read before the first line
    std::string joined_;  // the piece and the first line, as handed out
};
