#pragma once
// Sending the selected items into a CAD drawing through the CAD link's calls (platform/cad): items with
// fewer than two dense points become block references, one per vertex, all others lightweight polylines
// of their dense points; all go onto one layer, their plan coordinates mapped into the drawing's coordinate
// system by a fixed bilinear map. The entities made are then selected by their handles.
#include "platform/cad/CadDocument.h"

#include <QString>
#include <QStringList>

#include <span>
#include <stdexcept>

class TAbstractItem;

// The bilinear map: the plan square, the drawing points of its corners P1 (xmin, ymax), P2 (xmax, ymax),
// P3 (xmin, ymin), P4 (xmax, ymin), and the coefficients A, C, D, E derived from them.
struct TBilinearMapRec {
    double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
    double P1X = 0, P1Y = 0, P2X = 0, P2Y = 0, P3X = 0, P3Y = 0, P4X = 0, P4Y = 0;
    double AX = 0, AY = 0, CX = 0, CY = 0, DX = 0, DY = 0, EX = 0, EY = 0;
};
// The system's fixed values (the square -10000 .. 10000 and the four corner points); coefficients zero.
void SetupBilinearMap(TBilinearMapRec &map);
// The coefficients, computed in extended precision and stored as doubles.
void CalcBilinearCoefficients(TBilinearMapRec &map);
// The drawing point of a plan point (outside the square by the same formula).
void MapBilinear(const TBilinearMapRec &map, double x, double y, double &X, double &Y);
// The map set up with its coefficients.
TBilinearMapRec DefaultBilinearMap();

// Makes the CAD program select the entities: "(setq temp_ss (ssadd))", one "(ssadd (handent "<handle>")
// temp_ss)" per handle, "(sssetfirst nil temp_ss)", "(setq temp_ss nil)" and "_regen", each sent with the
// document's SendCommand and ending in a carriage return.
void AcadSelectByHandles(const TCadObject &document, const QStringList &handles);

// An export refused or ended by a failing call; the text is the message shown.
class EAcadExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every item in order: the entities added to the document (on the layer; point-like items as references to
// the block), their handles returned. What would reach the drawing is checked first (an empty layer name, a
// point-like item without a block, a coordinate that is no number: EAcadExportError, nothing added); a
// call that fails ends the export with an EAcadExportError naming the item and the reason, and what was
// added stays in the document for the caller to drop.
QStringList AcadExportItems(const TCadObject &document, std::span<TAbstractItem *const> items,
                            const QString &layer, const QString &block);
