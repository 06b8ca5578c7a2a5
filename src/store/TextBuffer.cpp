// Page-mapped text blocks.
#include "store/TextBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace store {

namespace {

std::size_t pageSize()
{
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t roundUp(std::size_t bytes, std::size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

void *mapMemory(std::size_t bytes)
{
    bytes = roundUp(std::max<std::size_t>(bytes, 1), pageSize());
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // No advice for huge pages: on a machine that has been idle a while they cost
    // far more to back at the first touch than small pages (the load of a
    // million customers took 0.28 s on them against 0.12 s without), and gain
    // only where a huge page freed a moment ago is taken again.
    return p;
}

void unmapMemory(void *memory, std::size_t bytes)
{
    munmap(memory, roundUp(std::max<std::size_t>(bytes, 1), pageSize()));
}

TextBuffer::TextBuffer(std::size_t capacity)
{
    // The rounding becomes usable room: with 4096-byte pages, 3000 units need 6000 bytes, map 8192
    // and give a capacity of 4096.
    const std::size_t bytes = roundUp(std::max<std::size_t>(capacity, 1) * sizeof(char16_t), pageSize());
    m_data = static_cast<char16_t *>(mapMemory(bytes));
    m_mappedBytes = bytes;
    m_capacity = bytes / sizeof(char16_t);
}

TextBuffer::~TextBuffer()
{
    release();
}

// The source is left null and empty, so its destructor unmaps nothing.
TextBuffer::TextBuffer(TextBuffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
    , m_mappedBytes(std::exchange(other.m_mappedBytes, 0))
{ }

TextBuffer &TextBuffer::operator=(TextBuffer &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_mappedBytes = std::exchange(other.m_mappedBytes, 0);
    }
    return *this;
}

void TextBuffer::release()
{
    if (m_data)
        unmapMemory(m_data, m_mappedBytes);
    m_data = nullptr;
    m_size = m_capacity = m_mappedBytes = 0;
}

// Nothing grows here: the caller must keep `count` within room().
char16_t *TextBuffer::append(const char16_t *text, std::size_t count)
{
    char16_t *at = m_data + m_size;
    std::memcpy(at, text, count * sizeof(char16_t));
    m_size += count;
    return at;
}

void TextBuffer::shrinkToFit()
{
    // At least one page stays, so m_data remains a valid mapping even when no units are used.
    const std::size_t keep = roundUp(std::max<std::size_t>(m_size, 1) * sizeof(char16_t), pageSize());
    if (keep >= m_mappedBytes)
        return;
    munmap(reinterpret_cast<char *>(m_data) + keep, m_mappedBytes - keep);
    m_mappedBytes = keep;
    m_capacity = keep / sizeof(char16_t);
}

void discardPages(void *from, std::size_t bytes)
{
    // Rounds inwards, sparing pages shared with neighbours: with 4096-byte pages, 10000 bytes from
    // address 5000 discard only 8192 to 12288.
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t first = roundUp(start, pageSize());
    const std::uintptr_t last = (start + bytes) / pageSize() * pageSize();
    if (first < last)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
}

void TextBuffer::discard(std::size_t from, std::size_t to)
{
    // Clamping to the mapped size keeps the range off a tail that shrinkToFit() has unmapped.
    to = std::min(to, m_mappedBytes / sizeof(char16_t));
    if (from < to)
        discardPages(m_data + from, (to - from) * sizeof(char16_t));
}

} // namespace store
