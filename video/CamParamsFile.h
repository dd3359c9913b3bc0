#pragma once
// The bytes of a camera (".CamParams", 7 values) or platform (".PlatformParams", 6 values) parameter file:
// little-endian singles, one after another, nothing else. A short file holds the first values only; bytes
// past the set are not read.
#include <cstddef>
#include <cstdint>

struct TParamFileRead {
    int Got = 0;         // whole values the bytes hold, at most the set's count
    int NotANumber = -1; // the first of them that is infinite or NaN, -1 when none
};

// Reads up to count values into values; when one is not a number, values is left as it was.
TParamFileRead ReadParamBytes(const uint8_t *data, std::size_t size, int count, float *values);
