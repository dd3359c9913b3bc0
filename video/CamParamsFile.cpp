/*
 * Decodes up to count little-endian singles, capped at 16 and at the whole values present, into
 * scratch space, and copies them out only when every one is finite.
 */
#include "video/CamParamsFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

TParamFileRead ReadParamBytes(const uint8_t *data, std::size_t size, int count, float *values) {
    TParamFileRead r;
    if (count <= 0)
        return r;
    // size / 4 drops a partial value: 10 bytes give 2.
    r.Got = int(std::min<std::size_t>(size / 4, std::size_t(count)));
    float read[16];
    r.Got = std::min(r.Got, int(std::size(read)));
    for (int i = 0; i < r.Got; ++i) {
        uint32_t bits = uint32_t(data[4 * i]) | uint32_t(data[4 * i + 1]) << 8 |
                        uint32_t(data[4 * i + 2]) << 16 | uint32_t(data[4 * i + 3]) << 24;
        read[i] = std::bit_cast<float>(bits);
        if (!std::isfinite(read[i])) {
            r.NotANumber = i;
            return r;
        }
    }
    std::copy(read, read + r.Got, values);
    return r;
}
