// Fuzz target for the DXF templates of the CAD link. Whatever the bytes, the drawing is refused with an
// ECadError, or it is linked: every layer and block it names can take an entity, and the output then holds
// the template with the new entities, reads as a drawing again and gives the same names.
#include "engine/Cp1251.h"
#include "platform/cad/DxfDocument.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "dxf_drawing: %s\n", what);
        std::abort();
    }
}

const TCp1251Codec Codec{Cp1251ToUnicode, UnicodeToCp1251};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::shared_ptr<TDxfDocument> doc;
    try {
        doc = TDxfDocument::FromBytes(bytes, QStringLiteral("/fuzz/template.dxf"), Codec);
    } catch (const ECadError &) {
        return 0;
    }
    QStringList layers, blocks;
    AcadGetLayerNames(doc->Document(), layers);
    AcadGetBlockNames(doc->Document(), blocks);
    TCadObject e;
    for (const QString &layer : layers) {
        AcadAddPolylineD(doc->Document(), {{0, 0, 0}, {1.5, -2, 0}}, e);
        e->Put("Layer", layer);
    }
    for (const QString &block : blocks) {
        AcadInsertBlockD(doc->Document(), {3, 4, 0}, block, 1, 1, 1, 0.5, e);
        if (!layers.isEmpty())
            e->Put("Layer", layers.front());
    }
    const QByteArray out = doc->OutputBytes();
    Require(out.size() >= bytes.size() - 16, "the output lost the template");
    std::shared_ptr<TDxfDocument> again;
    try {
        again = TDxfDocument::FromBytes(out, QStringLiteral("/fuzz/again.dxf"), Codec);
    } catch (const ECadError &) {
        Require(false, "the output is refused as a template");
    }
    if (again->LayerNames() != layers || again->BlockNames() != blocks)
        std::fprintf(stderr, "layers %s -> %s\nblocks %s -> %s\n", qPrintable(layers.join(u'|')),
                     qPrintable(again->LayerNames().join(u'|')), qPrintable(blocks.join(u'|')),
                     qPrintable(again->BlockNames().join(u'|')));
    Require(again->LayerNames() == layers && again->BlockNames() == blocks, "the output names other things");
    Require(again->HandleSeed() >= doc->HandleSeed() + uint64_t(layers.size() + blocks.size()),
            "the handle seed was not raised past the new entities");
    return 0;
}
