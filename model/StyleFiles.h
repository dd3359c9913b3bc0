#pragma once
// Files the style editors exchange: one design definition per file ("*.ZBlock", "*.ZLnDef", "*.ZFgDef")
// and line-marking templates ("*.LnRazmet") taken in place of a street's table.
#include "engine/Streams.h"
#include "model/DesignLibs.h"
#include "model/RazmetParams2.h"

#include <optional>
#include <string_view>

// A file of one definition read into a fresh definition: exactly one record of its kind and nothing after
// it, every number finite and a line period above 0. Anything else is an EStreetError naming the stream
// (the definition may then hold part of the record: read into one that is thrown away).
void ReadDefinitionFile(TStream &stream, TDsnBlockDef &def);
void ReadDefinitionFile(TStream &stream, TDsnLineDef &def);
void ReadDefinitionFile(TStream &stream, TDsnFigDef &def);

// The records of a template's bytes; nothing when it holds none (an empty table would leave every marking
// without its type).
std::optional<TLnParamArray> LnTemplateFromIni(std::string_view bytes);
