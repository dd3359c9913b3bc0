/*
 * Reads results of late-bound CAD calls as the kinds their callers expect, and builds the name
 * listings, polylines and block references on those calls. Every failure is thrown as an
 * ECadError.
 */
#include "platform/cad/CadDocument.h"

ICadObject::~ICadObject() = default;

namespace {

// std::get_if finds the kind without throwing; a wrong kind becomes an ECadError that names the
// member and the kind expected.
template <class T> const T &Expect(const TCadValue &value, const char *member, const char *kind) {
    const T *v = std::get_if<T>(&value);
    if (!v)
        throw ECadError(std::string("CAD: ") + member + ": " + kind + " expected");
    return *v;
}

// Reads Count once, then Item(i).Name for each index from 0. A failure partway leaves the names
// read so far in the list.
void GetNames(const TCadObject &document, const char *collectionName, QStringList &names) {
    names.clear();
    const TCadObject collection = CadObjectOf(document->Get(collectionName), collectionName);
    const int32_t count = CadIntOf(collection->Get("Count"), "Count");
    for (int32_t i = 0; i < count; ++i) {
        const TCadObject item = CadObjectOf(collection->Call("Item", {TCadValue(i)}), "Item");
        names.append(CadStringOf(item->Get("Name"), "Name"));
    }
}

} // namespace

TCadObject CadObjectOf(const TCadValue &value, const char *member) {
    const TCadObject &object = Expect<TCadObject>(value, member, "an object");
    // Holding an object is not enough: a null pointer is refused as well.
    if (!object)
        throw ECadError(std::string("CAD: ") + member + ": an object expected");
    return object;
}

QString CadStringOf(const TCadValue &value, const char *member) {
    return Expect<QString>(value, member, "a string");
}

int32_t CadIntOf(const TCadValue &value, const char *member) {
    return Expect<int32_t>(value, member, "an integer");
}

void AcadGetLayerNames(const TCadObject &document, QStringList &names) {
    GetNames(document, "Layers", names);
}

void AcadGetBlockNames(const TCadObject &document, QStringList &names) {
    GetNames(document, "Blocks", names);
}

void AcadAddPolylineD(const TCadObject &document, const TXYZArray_Dbl &points, TCadObject &entity) {
    const TCadObject space = CadObjectOf(document->Get("ModelSpace"), "ModelSpace");
    std::vector<double> vertices;
    vertices.reserve(points.size() * 2);
    // Vertices go out flat as x0, y0, x1, y1, ...; z is dropped.
    for (const TXYZ_Dbl &p : points) {
        vertices.push_back(p.x);
        vertices.push_back(p.y);
    }
    entity = CadObjectOf(space->Call("AddLightWeightPolyline", {TCadValue(std::move(vertices))}),
                         "AddLightWeightPolyline");
    entity->Put("lineTypeGeneration", TCadValue(true));
}

void AcadInsertBlockD(const TCadObject &document, const TXYZ_Dbl &point, const QString &blockName,
                      double xScale, double yScale, double zScale, double rotation, TCadObject &entity) {
    const TCadObject space = CadObjectOf(document->Get("ModelSpace"), "ModelSpace");
    // Arguments in order: the point, the name, the three scales, the rotation and a last integer
    // 0.
    entity = CadObjectOf(
        space->Call("InsertBlock", {TCadValue(std::vector<double>{point.x, point.y, 0.0}),
                                    TCadValue(blockName), TCadValue(xScale), TCadValue(yScale),
                                    TCadValue(zScale), TCadValue(rotation), TCadValue(int32_t(0))}),
        "InsertBlock");
}
