#pragma once
// An owned, zero-initialised array that knows its element count and overwrites its contents with
// zero bytes before it gives the memory back. Every key schedule, key-setup table and hash buffer
// of the library lives in one.
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

// Overwrites `size` bytes at `p` with zeros; the stores are never optimised away.
void WipeMemory(void* p, size_t size);

template <class T>
class SecureBlock
{
    static_assert(std::is_trivially_copyable<T>::value, "SecureBlock holds plain words and bytes");

public:
    explicit SecureBlock(size_t count = 0) : m_data(nullptr), m_count(0) { Allocate(count); }
    SecureBlock(const T* source, size_t count) : m_data(nullptr), m_count(0)
    {
        Allocate(count);
        if (count)
            std::memcpy(m_data, source, count * sizeof(T));
    }
    ~SecureBlock() { Release(); }

    SecureBlock(const SecureBlock&) = delete;
    SecureBlock& operator=(const SecureBlock&) = delete;
    SecureBlock(SecureBlock&& other) noexcept : m_data(other.m_data), m_count(other.m_count)
    {
        other.m_data = nullptr;
        other.m_count = 0;
    }
    SecureBlock& operator=(SecureBlock&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_data = other.m_data;
            m_count = other.m_count;
            other.m_data = nullptr;
            other.m_count = 0;
        }
        return *this;
    }

    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    size_t Count() const { return m_count; }
    size_t SizeInBytes() const { return m_count * sizeof(T); }
    bool IsEmpty() const { return m_count == 0; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }

    // Wipes and releases the old contents and makes `count` zero elements.
    void Resize(size_t count)
    {
        Release();
        Allocate(count);
    }
    // Overwrites every element with zero bytes; the memory stays.
    void Wipe()
    {
        if (m_data)
            WipeMemory(m_data, SizeInBytes());
    }
    // Wipes and gives the memory back; the block is then empty.
    void Release()
    {
        if (m_data) {
            WipeMemory(m_data, SizeInBytes());
            ::operator delete(m_data);
        }
        m_data = nullptr;
        m_count = 0;
    }

private:
    void Allocate(size_t count)
    {
        if (count == 0)
            return;
        m_data = static_cast<T*>(::operator new(count * sizeof(T)));
        std::memset(m_data, 0, count * sizeof(T));
        m_count = count;
    }

    T* m_data;
    size_t m_count;
};
