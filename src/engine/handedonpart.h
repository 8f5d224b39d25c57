#pragma once

#include "engine/partorder.h"
#include "platform/filedescriptor.h"
#include "platform/iobuffer.h"

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

// A part as the batch found it when it told the dropped files apart, handed
// on to the decode job that reads it (through LineReader::open), so that the
// job neither opens it again nor asks fstat again where the batch can spare
// it. It holds what fstat said of the part then, and one of:
//   - all of its bytes (a small part, read whole): the job's reader takes
//     the buffer over; costs the part's size until the job has run;
//   - its open descriptor: costs one descriptor until the job has run;
//   - nothing more: the job opens the part by its path, once, and the
//     status tells whether that is still the file the batch took.
// What the batch may keep is counted by HandOffBudget.
class HandedOnPart {
public:
    explicit HandedOnPart(const struct stat& status) : status_(status) {}
    HandedOnPart(const struct stat& status, platform::IoBuffer&& bytes) : status_(status), bytes_(std::move(bytes)) {}
    HandedOnPart(const struct stat& status, platform::FileDescriptor&& descriptor)
        : status_(status), descriptor_(std::move(descriptor))
    {
    }

    // What fstat said of the part when the batch opened it.
    const struct stat& status() const { return status_; }
    bool holdsBytes() const { return !bytes_.empty(); }
    bool holdsDescriptor() const { return descriptor_.isOpen(); }
    platform::IoBuffer takeBytes() { return std::move(bytes_); }
    platform::FileDescriptor takeDescriptor() { return std::move(descriptor_); }

    // Whether `opened` (what fstat says of a file opened by the part's path)
    // is the file as the batch took it: the same file, neither written nor
    // truncated since, as far as its size and modification time tell.
    bool isFileAsTaken(const struct stat& opened) const
    {
        return opened.st_dev == status_.st_dev && opened.st_ino == status_.st_ino && opened.st_size == status_.st_size
            && opened.st_mtim.tv_sec == status_.st_mtim.tv_sec && opened.st_mtim.tv_nsec == status_.st_mtim.tv_nsec;
    }

private:
    struct stat status_;
    platform::IoBuffer bytes_;
    platform::FileDescriptor descriptor_;
};

// The parts of a group that its batch handed on, in part order. The decode
// takes each from here when it comes to it. Each is named by the group's own
// string of its path, the element of the parts set, which outlives this list.
class HandedOnParts {
public:
    struct Entry {
        const std::string* path;
        HandedOnPart part;
    };
    // The next part handed on: parts come in part order.
    void add(const std::string& path, HandedOnPart&& part) { entries_.push_back(Entry{&path, std::move(part)}); }
    bool empty() const { return entries_.empty(); }
    // Room for `more` parts beyond those there, when the list is full.
    void growBy(std::size_t more)
    {
        if (entries_.size() == entries_.capacity())
            entries_.reserve(entries_.size() + more);
    }
    std::size_t size() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }
    // The part handed on under `path`, not taken before, or null. Parts
    // are asked for in part order, so a look costs a comparison or two;
    // one passed over is never asked for again.
    HandedOnPart* take(const std::string& path)
    {
        for (; next_ < entries_.size(); ++next_) {
            const std::string& at = *entries_[next_].path;
            if (&at == &path || at == path)
                return &entries_[next_++].part;
            if (partNameLess(path, at))
                return nullptr;  // `path` comes before the next part handed on
        }
        return nullptr;
    }

private:
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
};
