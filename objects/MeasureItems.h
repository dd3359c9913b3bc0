#pragma once
// Measuring items of the service category, drawn each frame over the plan and never into batches. The
// radius measure takes three plan points on a curve and gives the radius of the circle through them and
// the angle it turns; the slope measure takes two or three points on the road and keeps, for each, the
// distance driven and the height of the survey frame nearest to it, giving the longitudinal slope (two
// points) or the radius of the vertical curve (three).
#include "model/AbstractItem.h"
#include "model/ItemTypeCodes.h"

#include <array>
#include <optional>

// The centre of the circle through three points (z of the first): the crossing of the perpendicular
// bisectors of a-b and b-c; nothing when they do not cross (collinear or coinciding points).
std::optional<TXYZ> CircleCentre(const TXYZ &a, const TXYZ &b, const TXYZ &c);

class TRadiusMeasureItem : public TAbstractItem {
public:
    static int ClassMinPointCount() { return 3; }
    static int ClassMaxPointCount() { return 3; }
    int GetTypeCode() const override { return RadiusMeasureTypeCode; }

    // The record head only.
    void LoadFromStream(TStream &stream) override;
    // The smallest distance to a side V0-V1 or V1-V2 whose foot lies strictly inside it.
    bool HitTest(const TXYZ &point, double &distance, double maxDistance) override;
    // The sides, the radii to V0 and V2 and the arc between them.
    void Draw(const TDxDrawParams &params, uint32_t layer) override;

    // With three vertices whose bisectors cross.
    std::optional<TXYZ> Centre() const;
    // The distance from the centre to V0; 0 without a centre.
    double GetRadius() const;
    // The angle of C-V0 from the direction C-V2, in [-pi, pi]; 0 without a centre.
    double GetTurnAngle() const;
    // The arc drawn from V0 to V2 the short way round the centre, one step per whole degree and one more;
    // empty without a centre.
    TXYZArray ArcPoints() const;
};

class TSlopeMeasureItem : public TAbstractItem {
public:
    static int ClassMinPointCount() { return 2; }
    static int ClassMaxPointCount() { return 3; }
    int GetTypeCode() const override { return SlopeMeasureTypeCode; }

    // After the record head "SLOPEVAL" and six singles s0, h0, s1, h1, s2, h2: optional on reading,
    // always written.
    void LoadFromStream(TStream &stream) override;
    void SaveToStream(TStream &stream) const override;
    // With a survey open, the stations and heights of the frames nearest to the vertices (vertex 1 of two
    // gives the third pair); kept as they are when no survey is open or a vertex has no frame near.
    void PointsChanged() override;
    bool HitTest(const TXYZ &point, double &distance, double maxDistance) override;
    void Draw(const TDxDrawParams &params, uint32_t layer) override;

    // Per mille, with exactly two vertices at different stations; 0 otherwise.
    double GetSlope() const;
    // The radius of the vertical curve through the three (station, height) pairs: positive over a crest,
    // negative in a sag; 0 unless there are three vertices whose stations run one way.
    double GetVerticalRadius() const;

    const std::array<float, 3> &Stations() const { return Stations_; }
    const std::array<float, 3> &Heights() const { return Heights_; }

private:
    std::array<float, 3> Stations_{};
    std::array<float, 3> Heights_{};
};

void RegisterMeasureItems();
