/*
 * Reads one design definition from a stream and fails through the stream, with a message naming
 * the record kind, unless the stream holds exactly that one record and its numbers pass the
 * checks. A line-marking template with no records becomes no template at all.
 */
#include "model/StyleFiles.h"

#include <cmath>
#include <initializer_list>
#include <string>

namespace {

template <class TDef> void ReadOneRecord(TStream &stream, TDef &def, const char *kind) {
    const char *what = "ReadDefinitionFile";
    if (!def.LoadFromStream(stream))
        stream.Fail(what, std::string("not a ") + kind + " record");
    // A record that loads but ends before the stream does still fails, so trailing bytes are never
    // ignored.
    if (stream.Position() != stream.Size())
        stream.Fail(what, std::string("bytes after the ") + kind + " record");
}

void RequireFinite(TStream &stream, std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v))
            stream.Fail("ReadDefinitionFile", "a number is not finite");
}

} // namespace

void ReadDefinitionFile(TStream &stream, TDsnBlockDef &def) {
    ReadOneRecord(stream, def, "block");
    RequireFinite(stream, {def.Width, def.Height});
}

void ReadDefinitionFile(TStream &stream, TDsnLineDef &def) {
    ReadOneRecord(stream, def, "line style");
    // Disp is only checked for being finite, so it may be zero or negative; only the period must
    // be above 0.
    RequireFinite(stream, {def.Width, def.Period, def.Disp});
    if (!(def.Period > 0))
        stream.Fail("ReadDefinitionFile", "the period is not above 0");
}

void ReadDefinitionFile(TStream &stream, TDsnFigDef &def) {
    ReadOneRecord(stream, def, "fill style");
    RequireFinite(stream, {def.PeriodX, def.PeriodY});
}

std::optional<TLnParamArray> LnTemplateFromIni(std::string_view bytes) {
    TLnParamArray params = LnParamsFromIni(bytes);
    if (params.empty())
        return std::nullopt;
    return params;
}
