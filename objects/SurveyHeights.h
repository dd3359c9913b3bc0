#pragma once
// Where an item needs figures from the survey open in the video view (a slope measure takes the distance
// driven and the height of the frame nearest to each of its vertices), it asks through this interface:
// the video layer, which the item units may not include, registers its implementation at start-up.
#include "engine/DxCalc_0.h"

#include <optional>

// The uncorrected record of a survey frame: metres driven and height, as stored.
struct TSurveyFramePlace {
    double Path = 0;
    double Z = 0;
};

class ISurveyHeights {
public:
    virtual ~ISurveyHeights() = default;
    // The record of the frame nearest to the plan point, over every stream of the survey open now; nothing
    // when no survey is open or no frame is near.
    virtual std::optional<TSurveyFramePlace> NearestFrame(const TXYZ &point) = 0;
};

// The registered source (nullptr: none, as when the program runs without the video view). Not owned: the
// registrant removes it (nullptr) before it dies.
void SetSurveyHeights(ISurveyHeights *source);
ISurveyHeights *SurveyHeights();
