#pragma once
// Test patterns of the engine's records, driven by the service's type library (carried by the
// program as resource TYPELIB 1): Fill gives every field of a record a value made from a seed
// (texts filled to the end of their array, then the NUL; padding bytes zero), Diff names the
// fields in which two records differ. Used on both sides of a marshalling test, so that each side
// can check what the other sent.
#include <windows.h>
#include <string>

namespace vyxrec {

// Seeds of the two directions of a round trip.
const int kSeedIn = 11;   // what the caller sends
const int kSeedOut = 23;  // what the callee answers

// Fills a record of the named type (e.g. L"JBR_SCHEDULE") of size bytes; false when the type is
// unknown or its size is not size.
bool Fill(const wchar_t* type, void* record, size_t size, int seed);
// The fields (up to a few, with array indices) in which a and b differ; empty when every field is
// equal. "<unknown type>" when the type cannot be walked.
std::string Diff(const wchar_t* type, const void* a, const void* b, size_t size);
// Diff of a record against the pattern of a seed.
std::string DiffFromPattern(const wchar_t* type, const void* record, size_t size, int seed);
// The number of leaf fields of a type (0 when unknown), and the number in which a and b differ.
size_t FieldCount(const wchar_t* type);
size_t DiffCount(const wchar_t* type, const void* a, const void* b, size_t size);

// The text pattern of the wide-text arguments: n - 1 letters and the NUL.
void FillText(unsigned short* text, size_t n, int seed);
std::wstring PatternText(size_t chars, int seed);

template <typename T>
bool Fill(const wchar_t* type, T* record, int seed)
{
    return Fill(type, record, sizeof(T), seed);
}
template <typename T>
std::string DiffFromPattern(const wchar_t* type, const T& record, int seed)
{
    return DiffFromPattern(type, &record, sizeof(T), seed);
}

} // namespace vyxrec
