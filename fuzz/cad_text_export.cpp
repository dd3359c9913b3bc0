// Fuzz target for the CAD text exports. The first byte chooses the grammar and the type imported as, the
// rest is the file. Whatever the bytes, the import is refused with an ECadTextError that names a line of the
// file and leaves the street as it was, or it makes items that the street saves, reads back and saves to the
// same bytes, all selected.
#include "engine/Streams.h"
#include "engine/StreetError.h"
#include "exchange/CadTextImport.h"
#include "exchange/RegisterExchange.h"
#include "model/AbstractItem.h"
#include "model/StreetStructure.h"
#include "tools/make-street/ObjectFillers.h"
#include "tools/make-street/StreetInvariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition, const std::string &what) {
    if (!condition) {
        std::fprintf(stderr, "cad_text_export: %s\n", what.c_str());
        std::abort();
    }
}

std::vector<uint8_t> Save(TStreetStructure &s) {
    TMemoryStream m;
    s.SaveToStream(m);
    return m.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool registered = (UseObjectClasses(), RegisterExchangeObjects(), true);
    (void)registered;
    if (size == 0)
        return 0;
    const std::vector<int> lineTypes = PolylineImportTypes(), pointTypes = BlockRefImportTypes();
    const int grammar = data[0] % 3;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const TCadTextLines lines = SplitCadTextLines(text);

    TStreetStructure street;
    const std::vector<uint8_t> empty = Save(street);
    TCadImportResult made;
    try {
        if (grammar == 0)
            made = ImportPolylines(street, lines, lineTypes[(data[0] / 3) % lineTypes.size()], "f.pll");
        else if (grammar == 1)
            made = ImportBlockRefs(street, lines, pointTypes[(data[0] / 3) % pointTypes.size()], "f.pnt");
        else
            made = ImportTexts(street, lines, "f.txt");
    } catch (const ECadTextError &e) {
        Require(e.File() == "f.pll" || e.File() == "f.pnt" || e.File() == "f.txt", "the file named");
        Require(e.Line() >= 1 && e.Line() <= static_cast<int>(lines.size()), "a line of the file");
        Require(Save(street) == empty && street.Selection().Count() == 0, "a refusal changed the street");
        return 0;
    }
    Require(street.Selection().Count() == static_cast<int>(made.Items.size()), "the items made are selected");
    for (TAbstractItem *item : made.Items)
        Require(item->IsComplete(), "an item the next load would drop");
    const std::string fault = CheckStreetInvariants(street);
    Require(fault.empty(), fault);
    const std::vector<uint8_t> saved = Save(street);
    TMemoryStream in(saved);
    std::unique_ptr<TStreetStructure> back;
    try {
        back = LoadStreetStream(in);
    } catch (const EStreetError &e) {
        Require(false, std::string("the street does not read back: ") + e.what());
    }
    int count = 0;
    for (int code = 0; code < ItemTypeCount; ++code)
        count += back->Lists(code).Count() - street.Lists(code).Count();
    Require(count == 0, "items lost on reading back");
    Require(Save(*back) == saved, "the street read back saves other bytes");
    return 0;
}
