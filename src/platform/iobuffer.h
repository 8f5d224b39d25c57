#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// A block of memory for file input and output: a read fills it, a write
// empties it, so it is never zero-filled first. A large one (a megabyte and
// more, what a job reading or writing a large file uses) is its own mapping,
// aligned and advised for huge pages, and has its pages made at once: page
// by page, the first touch of each page costs a fault, and on a virtual
// machine the faults of one megabyte cost more than copying it twice. Where
// the system has no huge pages to give, the pages are still made in one
// call rather than fault by fault. A small one comes from the heap.
class IoBuffer {
public:
    // The size from which a buffer is a mapping of its own.
    static constexpr std::size_t mappedSize = std::size_t{1} << 20;

    IoBuffer() = default;
    explicit IoBuffer(std::size_t size) { allocate(size); }
    ~IoBuffer() { release(); }
    IoBuffer(IoBuffer&& other) noexcept;
    IoBuffer& operator=(IoBuffer&& other) noexcept;
    IoBuffer(const IoBuffer&) = delete;
    IoBuffer& operator=(const IoBuffer&) = delete;

    // A buffer exactly as large as `bytes`, holding them.
    static IoBuffer copyOf(std::string_view bytes);

    // A buffer of `size` bytes in place of this one; what it held is gone.
    // Throws std::bad_alloc when the memory cannot be had.
    void allocate(std::size_t size);
    // Gives the memory back; the buffer is then empty.
    void release();

    char* data() { return data_; }
    const char* data() const { return data_; }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(data_); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;  // the mapping of a large buffer, null for a small one
    std::size_t mappingSize_ = 0;
};

} // namespace platform
