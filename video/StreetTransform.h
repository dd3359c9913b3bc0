#pragma once
// Moving a whole street onto two reference points: the similarity of the plan (a turn about the vertical,
// one scale and a shift) that carries the first reference point onto the first target and the second onto
// the second. Heights scale with the plan, so a slope keeps its angle.
//
// Built and applied in double and rounded to single once per vertex, so that targets left on their
// references leave every vertex bit for bit where it was.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "engine/DxCalc_0.h"
#include "shell/PointEditOps.h"
#endif

#include <optional>

class TStreetStructure;

struct TTwoPointSimilarity {
    // Reference points closer than this leave the transform undefined.
    static constexpr double MinReferenceDistance = 0.001;

    // The plan maps p to Target1 + Z (p - Ref1) in complex numbers, Z = A + iB; heights to |Z| z.
    double A = 1, B = 0;
    double RefX = 0, RefY = 0;
    double TargetX = 0, TargetY = 0;

    double Scale() const;
    // The counter-clockwise turn of the plan in degrees, in [0, 360).
    double TurnDegrees() const;
    // In double, rounded to single once.
    TXYZ Apply(const TXYZ &p) const;
    // The image of p before rounding (x, y, z).
    void ApplyExact(double x, double y, double z, double &outX, double &outY, double &outZ) const;
    // The same map as a row-vector matrix (singles), for drawing.
    TDxMatrix Matrix() const;
};

// The similarity taking ref1 onto target1 and ref2 onto target2 (Z = (T2 - T1) / (R2 - R1)); nothing when the
// references lie less than MinReferenceDistance apart in the plan or a value is not finite.
std::optional<TTwoPointSimilarity> TwoPointSimilarity(const TXYZ &ref1, const TXYZ &ref2, const TXYZ &target1,
                                                      const TXYZ &target2);

// Every vertex of the street's pool moved by the similarity, then every item's point list marked changed.
// Refused with nothing moved when a vertex would not be finite or an item would lose vertices on reading
// (naming the first such item in list order). The items of a large street are checked on up to
// MaxCheckThreads threads.
constexpr std::size_t MaxCheckThreads = 4;
TEditResult TransformStreetPoints(TStreetStructure &street, const TTwoPointSimilarity &similarity);
