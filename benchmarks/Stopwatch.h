#pragma once
// Wall-clock timing for the benchmark programs.
#include <windows.h>

namespace vyxbench {

inline LARGE_INTEGER Start()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

// Seconds since a moment that Start() gave.
inline double Seconds(LARGE_INTEGER from)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace vyxbench
