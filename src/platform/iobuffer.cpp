#include "platform/iobuffer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace platform {

namespace {

// The huge page size of x86-64 and of most 64-bit systems; elsewhere the
// advice is merely not followed.
constexpr std::size_t hugePage = std::size_t{2} << 20;

} // namespace

IoBuffer::IoBuffer(IoBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0))
{
}

IoBuffer& IoBuffer::operator=(IoBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
    }
    return *this;
}

IoBuffer IoBuffer::copyOf(std::string_view bytes)
{
    IoBuffer copy(bytes.size());
    if (!bytes.empty())
        std::memcpy(copy.data(), bytes.data(), bytes.size());
    return copy;
}

void IoBuffer::allocate(std::size_t size)
{
    release();
    if (size == 0)
        return;
    if (size < mappedSize) {
        data_ = new char[size];
        size_ = size;
        return;
    }
    // Whole huge pages, on a huge page boundary: the mapping is made one
    // huge page larger and the ends beyond the boundaries given back.
    const std::size_t length = (size + hugePage - 1) / hugePage * hugePage;
    void* mapped = ::mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + hugePage - 1) / hugePage * hugePage;
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::size_t tail = start + hugePage - aligned; tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    mapping_ = reinterpret_cast<void*>(aligned);
    mappingSize_ = length;
    data_ = static_cast<char*>(mapping_);
    size_ = size;
    // Both are advice: a system without huge pages (or too old to make pages
    // on request) makes them at the first touch instead.
#ifdef MADV_HUGEPAGE
    ::madvise(mapping_, mappingSize_, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t page = 4096;
    ::madvise(mapping_, (size + page - 1) / page * page, MADV_POPULATE_WRITE);
#endif
}

void IoBuffer::release()
{
    if (mapping_ != nullptr)
        ::munmap(mapping_, mappingSize_);
    else
        delete[] data_;
    data_ = nullptr;
    size_ = 0;
    mapping_ = nullptr;
    mappingSize_ = 0;
}

} // namespace platform
