// A large block of UTF-16 text that the customer table's rows point into.
#pragma once

#include <cstddef>
#include <new>

namespace store {

/// Maps `bytes` of zeroed memory straight from the system; throws
/// std::bad_alloc on failure. Free with unmapMemory() and the same size.
void *mapMemory(std::size_t bytes);
void unmapMemory(void *memory, std::size_t bytes);
/// Gives the whole pages within `bytes` from `from`, in memory from mapMemory()
/// that nothing uses now, back to the system; they read as zeros when next used.
void discardPages(void *from, std::size_t bytes);

/**
 * An allocator for the big per-row arrays: large blocks are mapped straight from
 * the system (see TextBuffer), small ones come from the ordinary heap.
 */
template<typename T> struct MappedAllocator {
    using value_type = T;
    static constexpr std::size_t kLarge = std::size_t(1) << 20;

    MappedAllocator() = default;
    template<typename U> MappedAllocator(const MappedAllocator<U> &) noexcept { }
    T *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        return static_cast<T *>(bytes >= kLarge ? mapMemory(bytes) : ::operator new(bytes));
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLarge)
            unmapMemory(p, bytes);
        else
            ::operator delete(p);
    }
    template<typename U> bool operator==(const MappedAllocator<U> &) const noexcept { return true; }
};

/**
 * Memory for up to `capacity` UTF-16 code units, mapped straight from the system:
 * a million customers take over a hundred megabytes of text, which goes back to
 * the system whole when the buffer goes, and room never written costs nothing.
 * The memory never moves, so pointers into it stay valid for the buffer's lifetime.
 */
class TextBuffer final
{
public:
    TextBuffer() = default;
    explicit TextBuffer(std::size_t capacity);
    ~TextBuffer();
    TextBuffer(TextBuffer &&other) noexcept;
    TextBuffer &operator=(TextBuffer &&other) noexcept;
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;

    char16_t *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    std::size_t room() const { return m_capacity - m_size; }
    bool isNull() const { return m_data == nullptr; }

    /// Copies `count` units to the end and returns where they now are.
    char16_t *append(const char16_t *text, std::size_t count);
    /// After writing into data() directly: the number of units now used.
    void setSize(std::size_t size) { m_size = size; }
    /// Gives the whole pages past size() back to the system.
    void shrinkToFit();
    /// Gives the whole pages within units [from, to) back to the system, for a
    /// stretch nothing points into; they read as zeros if ever read again.
    void discard(std::size_t from, std::size_t to);

private:
    void release();

    char16_t *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::size_t m_mappedBytes = 0;
};

} // namespace store
