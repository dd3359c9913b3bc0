/*
 * Picture items keep a metafile and, on each rebuild, draw its frame as a closed black polyline in
 * the plan layer. The frame is scaled so that the metafile's width spans the distance between the
 * two vertices, and it is turned by the item's angle. In the stream, the metafile follows the
 * oriented-point record under the "EMF     " tag, which is written only for a non-empty metafile.
 * SetMetafile marks the points changed, so the next rebuild redraws the frame.
 */
#include "objects/PictureItem.h"

#include "engine/DxPrimBuilders.h"
#include "model/ItemLayers.h"
#include "model/ItemTypes.h"
#include "model/StreamTags.h"
#include "model/StreetStructure.h"
#include "objects/SignPicture.h"

#include <cmath>

void TPictureItem::ClassInitDrawBatches(TStreetStructure &street) {
    // Batch 0 takes triangles and batch 1 lines; only the line batch is drawn into.
    street.TypeBatches(PictureTypeCode) = {NewItemBatch(TBatchKind::Triangles),
                                           NewItemBatch(TBatchKind::Lines)};
}

void TPictureItem::SetMetafile(const TMetafile &metafile) {
    Metafile_ = metafile;
    Points.SetChanged(true);
}

void TPictureItem::LoadFromStream(TStream &stream) {
    TOrientPointItem::LoadFromStream(stream);
    // Clearing first keeps a record without the tag from inheriting the previous picture.
    Metafile_.Clear();
    if (CheckStreamTag(stream, "EMF     "))
        Metafile_ = ReadStreamMetafile(stream, "TPictureItem.LoadFromStream");
}

void TPictureItem::SaveToStream(TStream &stream) const {
    TOrientPointItem::SaveToStream(stream);
    if (Metafile_.Empty())
        return;
    WriteStreamTag(stream, "EMF     ");
    WriteStreamMetafile(stream, Metafile_, "TPictureItem.SaveToStream");
}

void TPictureItem::RebuildGraphics() {
    TStreetStructure *street = Street();
    if (!street)
        return;
    TItemBatches &batches = street->TypeBatches(PictureTypeCode);
    TItemBatch *line = batches.size() > 1 ? batches[1].get() : nullptr;
    if (line)
        line->SetLayerFilter(PlanLayerMask);
    Points.EnsureGeometry();
    TDxPrimCollection *prims = PrimCollection(line);
    // Nothing is drawn unless there are exactly two vertices, a line batch and a metafile of
    // positive width.
    if (Points.Count() != 2 || !prims || Metafile_.Width() <= 0)
        return;
    const TXYZ p0 = Points.GetPoint(0), p1 = Points.GetPoint(1);
    const double w = Metafile_.Width(), h = Metafile_.Height();
    // Metres per metafile unit: vertices 10 m apart and a width of 500 give s = 0.02, so the frame
    // is 10 m wide and 0.02 times the height tall.
    const double s = std::hypot(double(p1.x) - p0.x, double(p1.y) - p0.y) / w;
    // Metafile rows grow downward: the frame hangs below the top edge from vertex 0 to vertex 1.
    const double a = GetAngle(), c = std::cos(a) * s, sn = std::sin(a) * s;
    const auto at = [&](double x, double y) {
        // x runs along the angle and y runs to its right-hand side, which puts rows below the top
        // edge; every corner keeps vertex 0's height.
        return TXYZ{float(p0.x + x * c + y * sn), float(p0.y + x * sn - y * c), p0.z};
    };
    prims->SetColor(MakeD3DColor(0, 0, 0, 255));
    DxAddPolyline(*prims, Serial(), std::vector<TXYZ>{at(0, 0), at(w, 0), at(w, h), at(0, h), at(0, 0)});
}

void RegisterPictureItem() {
    ItemClasses.Register(std::make_unique<TItemClassOf<TPictureItem>>(PictureTypeCode));
}
