#pragma once
// The options the benchmarks share: "<count option> N" for how much is measured and "--runs N"
// for how often. The defaults stand unless an option follows; false when either is below 1.
#include <cstdlib>
#include <cwchar>

namespace vyxbench {

inline bool ReadCountAndRuns(int argc, wchar_t** argv, const wchar_t* pszCountOption, int& count, int& runs)
{
    for (int i = 1; i + 1 < argc; i++) {
        if (wcscmp(argv[i], pszCountOption) == 0)
            count = _wtoi(argv[++i]);
        else if (wcscmp(argv[i], L"--runs") == 0)
            runs = _wtoi(argv[++i]);
    }
    return count >= 1 && runs >= 1;
}

} // namespace vyxbench
