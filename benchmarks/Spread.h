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

namespace vyxbench {

// "  <what>  median 123.4 ms (min .., max .., N rounds)" of figures in seconds, what in a column
// of the width.
inline void PrintMilliseconds(const char* what, const std::vector<double>& seconds, int width)
{
    if (seconds.empty()) {
        printf("  %-*s not measured\n", width, what);
        return;
    }
    const Spread s = SpreadOf(seconds);
    printf("  %-*s median %8.1f ms (min %8.1f, max %8.1f, %u rounds)\n", width, what, s.median * 1000, s.min * 1000,
           s.max * 1000, static_cast<unsigned>(s.rounds));
}

// Each round's ratio of one figure over another, as a spread; with an aim above 0, whether its
// median is within it.
inline void PrintRatio(const char* what, const std::vector<double>& over, const std::vector<double>& under, double aim,
                       int width)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < over.size() && i < under.size(); ++i)
        if (under[i] > 0)
            ratios.push_back(over[i] / under[i]);
    if (ratios.empty()) {
        printf("  %-*s not measured\n", width, what);
        return;
    }
    const Spread s = SpreadOf(ratios);
    if (aim > 0)
        printf("  %-*s %s (aim at most %.1f: %s)\n", width, what, SpreadText(s).c_str(), aim, s.median <= aim ? "met" : "missed");
    else
        printf("  %-*s %s\n", width, what, SpreadText(s).c_str());
}

} // namespace vyxbench
