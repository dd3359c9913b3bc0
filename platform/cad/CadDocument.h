#pragma once
// The calls the export makes on a drawing open in a CAD program: late-bound calls by member name (a
// property read, a property write, a method call with arguments of fixed kinds) on the objects of a
// document, and the four operations built on them (layer and block names, a lightweight polyline, a block
// reference). No CAD program runs here: a document is a DXF drawing file (DxfDocument.h) or, for tests, a
// recording document (RecordingCadDocument.h). Whatever a call fails on is an ECadError that passes to the
// caller; nothing is caught here.
#include "platform/PlatformError.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

// A point in the drawing's coordinates: doubles, where singles would lose centimetres.
struct TXYZ_Dbl {
    double x = 0, y = 0, z = 0;
};
static_assert(sizeof(TXYZ_Dbl) == 24);
using TXYZArray_Dbl = std::vector<TXYZ_Dbl>;

class ICadObject;
using TCadObject = std::shared_ptr<ICadObject>;

// An argument or result of a call, of the kinds the calls use: nothing, an integer, a double, a byte, a
// Boolean, a string, an array of doubles (points: x, y, z; polyline vertices: x0, y0, x1, y1, ...) or an
// object of the document.
using TCadValue =
    std::variant<std::monostate, int32_t, double, uint8_t, bool, QString, std::vector<double>, TCadObject>;

class ECadError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

class ICadObject {
public:
    virtual ~ICadObject();
    virtual TCadValue Get(const char *member) = 0;
    virtual void Put(const char *member, const TCadValue &value) = 0;
    virtual TCadValue Call(const char *member, const std::vector<TCadValue> &args) = 0;
};

// A result taken as the kind the caller expects; any other kind is an ECadError naming the member.
TCadObject CadObjectOf(const TCadValue &value, const char *member);
QString CadStringOf(const TCadValue &value, const char *member);
int32_t CadIntOf(const TCadValue &value, const char *member);

// The names of the drawing's layers (blocks), in the drawing's order; the list is cleared first.
void AcadGetLayerNames(const TCadObject &document, QStringList &names);
void AcadGetBlockNames(const TCadObject &document, QStringList &names);
// A lightweight polyline of the points' x and y (z is never sent) in model space, its line type generated
// along the whole polyline; entity: the polyline.
void AcadAddPolylineD(const TCadObject &document, const TXYZArray_Dbl &points, TCadObject &entity);
// A reference to the block at the point (z sent as 0) with the scales and the rotation (radians) in model
// space; entity: the reference.
void AcadInsertBlockD(const TCadObject &document, const TXYZ_Dbl &point, const QString &blockName,
                      double xScale, double yScale, double zScale, double rotation, TCadObject &entity);
