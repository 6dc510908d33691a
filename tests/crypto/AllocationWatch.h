#pragma once
// Looking at the heap from inside the crypto test program, which replaces the global operator
// new and delete (AllocationWatch.cpp) so that a test can:
// - see every block released while an AllocationWatch lives, with its address, its size and
//   whether its bytes were all zero at the moment it was given back;
// - make one allocation a given number of allocations from now fail with std::bad_alloc.
#include <cstddef>
#include <cstdint>

namespace cryptotest {

struct ReleasedBlock
{
    uintptr_t address;
    size_t size;
    size_t firstNonZero;  // offset of the first non-zero byte, or size when all are zero
    bool AllZero() const { return firstNonZero == size; }
};

class AllocationWatch
{
public:
    AllocationWatch();   // starts recording (one watch at a time)
    ~AllocationWatch();  // stops
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    void Stop();
    size_t Count() const;
    const ReleasedBlock& operator[](size_t i) const;
    bool Overflowed() const;  // more blocks than the record holds
    // The record of the block released at this address, or null. Take the address before the
    // release: AddressOf(p).
    const ReleasedBlock* Find(uintptr_t address) const;
    static uintptr_t AddressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }
};

// The allocation `skip` allocations from now (0: the next one) fails once with std::bad_alloc.
void FailAllocationAfter(int skip);
// Disarms a failure that has not fired; true when the armed failure fired.
bool DisarmAllocationFailure();

} // namespace cryptotest
