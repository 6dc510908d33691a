// The global allocation functions of the crypto test program: every block carries its size in a
// header, so that a release can be checked against its contents.
#include "AllocationWatch.h"

#include <cstdlib>
#include <new>

namespace {

// Replaces the global new and delete with malloc and free plus a hidden header in front of each
// block that holds its size. On release the size is read back and, while a watch is active, the
// block's contents are scanned and recorded before the memory is freed. The same allocation path
// can be armed to throw once. All state is global and shared by the watch objects.
const size_t kHeader = 16;  // keeps the caller's block 16-byte aligned
const size_t kCapacity = 4096;

bool g_watching = false;
size_t g_count = 0;
bool g_overflow = false;
// A fixed array, because recording must not allocate: that would re-enter the functions being
// watched.
cryptotest::ReleasedBlock g_blocks[kCapacity];

// Negative means disarmed. With a skip of 2 the calls see 2, 1 and 0; the third throws and leaves
// -1, so the failure happens once.
int g_failCountdown = -1;
bool g_failFired = false;

void* Allocate(size_t size)
{
    if (g_failCountdown >= 0) {
        if (g_failCountdown-- == 0) {
            g_failFired = true;
            throw std::bad_alloc();
        }
    }
    unsigned char* base = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!base)
        throw std::bad_alloc();
    *reinterpret_cast<size_t*>(base) = size;
    return base + kHeader;
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    unsigned char* block = static_cast<unsigned char*>(p);
    unsigned char* base = block - kHeader;
    if (g_watching) {
        const size_t size = *reinterpret_cast<size_t*>(base);
        size_t first = 0;
        // Ends at size when every byte is zero, which is what AllZero() tests.
        while (first < size && block[first] == 0)
            first++;
        if (g_count < kCapacity)
            g_blocks[g_count++] = cryptotest::ReleasedBlock{reinterpret_cast<uintptr_t>(p), size, first};
        else
            g_overflow = true;
    }
    std::free(base);
}

} // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
// An armed failure shows up here as a null pointer, since this form may not throw.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace cryptotest {

AllocationWatch::AllocationWatch()
{
    g_count = 0;
    g_overflow = false;
    g_watching = true;
}

AllocationWatch::~AllocationWatch()
{
    g_watching = false;
}

void AllocationWatch::Stop()
{
    g_watching = false;
}

size_t AllocationWatch::Count() const
{
    return g_count;
}

const ReleasedBlock& AllocationWatch::operator[](size_t i) const
{
    return g_blocks[i];
}

bool AllocationWatch::Overflowed() const
{
    return g_overflow;
}

// Addresses can be reused by the heap; the earliest release recorded at this one is returned.
const ReleasedBlock* AllocationWatch::Find(uintptr_t address) const
{
    for (size_t i = 0; i < g_count; i++) {
        if (g_blocks[i].address == address)
            return &g_blocks[i];
    }
    return nullptr;
}

void FailAllocationAfter(int skip)
{
    g_failFired = false;
    g_failCountdown = skip;
}

bool DisarmAllocationFailure()
{
    g_failCountdown = -1;
    const bool fired = g_failFired;
    g_failFired = false;
    return fired;
}

} // namespace cryptotest
