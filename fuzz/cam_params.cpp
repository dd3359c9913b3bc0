// Camera and platform parameter files from outside bytes: whatever they hold, the values taken are the
// file's own finite singles in order, a file with a value that is no number changes nothing, and nothing
// past the set or past the bytes is read.
#include "video/CamParamsFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (const int count : {7, 6}) {
        float values[8];
        for (float &v : values)
            v = -12345.5f;
        const TParamFileRead r = ReadParamBytes(data, size, count, values);
        Check(r.Got >= 0 && r.Got <= count && std::size_t(r.Got) * 4 <= size);
        Check(r.Got == count || std::size_t(r.Got + 1) * 4 > size);
        Check(values[7] == -12345.5f);
        if (r.NotANumber >= 0) {
            Check(r.NotANumber < r.Got);
            for (const float v : values)
                Check(v == -12345.5f);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            if (i >= r.Got) {
                Check(values[i] == -12345.5f);
                continue;
            }
            float expected;
            std::memcpy(&expected, data + 4 * i, 4); // the machines we build for are little-endian
            Check(std::isfinite(values[i]) && std::memcmp(&values[i], &expected, 4) == 0);
        }
    }
    return 0;
}
