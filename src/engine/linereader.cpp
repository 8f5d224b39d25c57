#include "engine/linereader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// pread(2) repeated over EINTR.
ssize_t readAt(int fd, char* buffer, std::size_t size, std::int64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace

LineReader::LineReader(std::size_t bufferSize)
    : bufferLimit_(std::max(bufferSize, minimumBufferSize))
{
}

LineReader::~LineReader()
{
    close();
}

bool LineReader::open(const std::string& path, int extraFlags)
{
    startOver();
    fd_ = platform::FileDescriptor::open(path, O_RDONLY | extraFlags, 0, error_);
    if (!fd_.isOpen()) {
        failed_ = true;
        return false;
    }
    return opened();
}

bool LineReader::open(platform::FileDescriptor&& fd, const struct stat* status)
{
    startOver();
    fd_ = std::move(fd);
    if (!fd_.isOpen()) {
        error_ = EBADF;
        failed_ = true;
        return false;
    }
    return opened(status);
}

LineReader::Taken LineReader::open(HandedOnPart&& part, const std::string& path, int extraFlags)
{
    if (part.holdsBytes()) {
        adopt(part.takeBytes(), part.status());
        return Taken::asHandedOn;
    }
    if (part.holdsDescriptor())
        return open(part.takeDescriptor(), &part.status()) ? Taken::asHandedOn : Taken::notOpened;
    if (!open(path, extraFlags))
        return Taken::notOpened;
    return status() != nullptr && part.isFileAsTaken(*status()) ? Taken::asHandedOn : Taken::changedSince;
}

platform::FileDescriptor LineReader::takeDescriptor()
{
    statusKnown_ = false;
    return std::move(fd_);
}

void LineReader::startOver()
{
    close();
    pos_ = end_ = 0;
    bufferOffset_ = 0;
    exhausted_ = atEnd_ = failed_ = false;
    error_ = 0;
    sizeAtOpen_ = -1;
    statusKnown_ = false;
}

bool LineReader::opened(const struct stat* known)
{
    std::size_t wanted = bufferLimit_;
    if (known != nullptr)
        status_ = *known;
    statusKnown_ = known != nullptr || ::fstat(fd_.get(), &status_) == 0;
    if (statusKnown_ && S_ISREG(status_.st_mode)) {
        sizeAtOpen_ = status_.st_size;
        // One byte more than the file, so its end is seen by the first read.
        const auto whole = static_cast<std::uint64_t>(status_.st_size) + 1;
        wanted = static_cast<std::size_t>(std::clamp<std::uint64_t>(whole, minimumBufferSize, bufferLimit_));
    }
    if (buffer_.size() < wanted)
        buffer_.allocate(wanted);
    return true;
}

void LineReader::adopt(platform::IoBuffer&& bytes, const struct stat& status)
{
    close();
    end_ = bytes.size();
    buffer_ = std::move(bytes);
    // Never without storage: a search of no bytes still gets a pointer.
    if (buffer_.empty())
        buffer_.allocate(1);
    pos_ = 0;
    bufferOffset_ = 0;
    exhausted_ = true;
    atEnd_ = failed_ = false;
    error_ = 0;
    status_ = status;
    statusKnown_ = true;
    sizeAtOpen_ = static_cast<std::int64_t>(end_);
    adopted_ = true;
}

void LineReader::close()
{
    piece_.clear();
    fd_.close();
    adopted_ = false;
    statusKnown_ = false;
}

void LineReader::release()
{
    close();
    buffer_.release();
    pos_ = end_ = 0;
}

bool LineReader::fill()
{
    if (exhausted_ || !fd_.isOpen())
        return false;
    if (pos_ == 0 && end_ == buffer_.size())
        return false;  // full: the caller asked for more than the buffer holds
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        bufferOffset_ += static_cast<std::int64_t>(pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    for (;;) {
        const std::size_t room = buffer_.size() - end_;
        const ssize_t got = sizeAtOpen_ >= 0 ? readAt(fd_.get(), buffer_.data() + end_, room, bufferOffset_ + static_cast<std::int64_t>(end_))
                                             : fd_.read(buffer_.data() + end_, room);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
            // A regular file that gave less than asked, and all it had when
            // it was opened, is at its end: no further read to learn that.
            if (static_cast<std::size_t>(got) < room && sizeAtOpen_ >= 0
                && bufferOffset_ + static_cast<std::int64_t>(end_) >= sizeAtOpen_)
                exhausted_ = true;
            return true;
        }
        if (got < 0)
            error_ = errno;
        exhausted_ = true;
        return false;
    }
}

void LineReader::reserve(std::size_t bytes)
{
    while (end_ - pos_ < bytes && fill()) {
    }
}

bool LineReader::firstLine(std::string_view& line, std::size_t limit, FullLine rule)
{
    // The start of the file: the buffer only grows here, so views handed
    // out before stay valid.
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    reserve(byteOrderMark.size());
    if (buffered().substr(0, byteOrderMark.size()) == byteOrderMark)
        pos_ = byteOrderMark.size();
    if (piece_.empty())
        return nextLine(line, limit, rule);
    std::string_view first;
    if (!nextLine(first, limit, rule)) {
        // The piece alone: its line end was all the file held.
        first = {};
        atEnd_ = true;
        failed_ = error_ != 0;
    }
    joined_.assign(piece_).append(first);
    line = std::string_view(joined_).substr(0, limit);
    return true;
}

bool LineReader::nextLine(std::string_view& line, std::size_t limit, FullLine rule)
{
    if (!isOpen() || failed_ || atEnd_) {
        failed_ = true;
        return false;
    }
    for (;;) {
        const std::size_t available = end_ - pos_;
        const char* start = buffer_.data() + pos_;
        // A line of `limit` characters and CR LF is the most one read looks at.
        const std::size_t window = std::min(available, limit + 2);
        if (const void* found = std::memchr(start, '\n', window)) {
            const std::size_t lineEnd = static_cast<std::size_t>(static_cast<const char*>(found) - start);
            std::size_t length = lineEnd;
            if (length > 0 && start[length - 1] == '\r')
                --length;
            if (length < limit || (length == limit && rule == FullLine::endsLine)) {
                line = std::string_view(start, length);
                pos_ += lineEnd + 1;
                return true;
            }
            line = std::string_view(start, limit);
            pos_ += limit;
            return true;
        }
        if (available >= limit + 2) {
            line = std::string_view(start, limit);
            pos_ += limit;
            return true;
        }
        if (fill())
            continue;
        if (error_ != 0) {
            failed_ = true;
            return false;
        }
        // The end of the file: what is left is the last line, without a line end.
        if (available == 0) {
            atEnd_ = failed_ = true;
            return false;
        }
        if (available > limit) {
            line = std::string_view(start, limit);
            pos_ += limit;
            return true;
        }
        line = std::string_view(start, available);
        if (line.back() == '\r')
            line.remove_suffix(1);
        pos_ += available;
        atEnd_ = true;
        return true;
    }
}

bool LineReader::seek(std::int64_t offset)
{
    if (!isOpen() || offset < 0)
        return false;
    if (offset >= bufferOffset_ && offset <= bufferOffset_ + static_cast<std::int64_t>(end_)) {
        pos_ = static_cast<std::size_t>(offset - bufferOffset_);
    } else if (adopted_) {
        // Past the end of the whole file, with no descriptor to move.
        failed_ = true;
        return false;
    } else if (sizeAtOpen_ >= 0) {
        // A regular file is read at explicit offsets.
        bufferOffset_ = offset;
        pos_ = end_ = 0;
        exhausted_ = false;
    } else {
        if (::lseek(fd_.get(), offset, SEEK_SET) < 0) {
            error_ = errno;
            failed_ = true;
            return false;
        }
        bufferOffset_ = offset;
        pos_ = end_ = 0;
        exhausted_ = false;
    }
    atEnd_ = false;
    failed_ = error_ != 0;
    return !failed_;
}
