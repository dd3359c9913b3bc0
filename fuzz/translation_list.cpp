// The translation tool's lists on arbitrary bytes: a list is refused with a reason (and left as it was), or
// read and written back byte for byte; every key read is found again with its value, and setting each value
// to itself changes nothing.
#include "shell/TranslationList.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TTranslationList list;
    QString error;
    Check(list.Parse(QByteArrayLiteral("Old=1\r\n"), error));
    if (!list.Parse(bytes, error)) {
        Check(!error.isEmpty());
        Check(list.Bytes() == QByteArrayLiteral("Old=1\r\n"));
        return 0;
    }
    Check(list.Bytes() == bytes);
    for (const QString &key : list.Keys()) {
        Check(list.Contains(key));
        const QString value = list.Value(key);
        Check(value.isEmpty() || list.SetValue(key, value));
    }
    Check(list.Bytes() == bytes);
    return 0;
}
