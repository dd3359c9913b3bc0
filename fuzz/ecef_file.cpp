// ".ECEF" origin files from outside bytes: the reader refuses them or gives three finite values off the
// Earth's axis, and what it gives saves and reads back as a fixed point (the saved text of the values read
// back is the text saved).
#include "video/EcefFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    TEcefXYZ origin;
    QString why;
    if (!ParseEcefFile(bytes, origin, why)) {
        if (why.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (!std::isfinite(origin.X) || !std::isfinite(origin.Y) || !std::isfinite(origin.Z) ||
        (origin.X == 0 && origin.Y == 0))
        __builtin_trap();
    const std::string saved = EcefFileText(origin);
    TEcefXYZ again;
    if (!ParseEcefFile(saved, again, why) || EcefFileText(again) != saved)
        __builtin_trap();
    return 0;
}
