#pragma once
// The spread of a figure measured over several rounds: least, median and greatest, printed as
// "median (min .., max .., N rounds)".
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vyxbench {

struct Spread
{
    double min = 0, median = 0, max = 0;
    size_t rounds = 0;
};

inline Spread SpreadOf(std::vector<double> values)
{
    Spread s;
    s.rounds = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    return s;
}

// "0.93 (min 0.88, max 0.97, 5 rounds)"
inline std::string SpreadText(const Spread& s)
{
    char text[96];
    snprintf(text, sizeof(text), "%.2f (min %.2f, max %.2f, %u rounds)", s.median, s.min, s.max,
             static_cast<unsigned>(s.rounds));
    return text;
}

} // namespace vyxbench
