/*
 * Holds the one registered survey source behind a setter and a getter.
 */
#include "objects/SurveyHeights.h"

namespace {

ISurveyHeights *Source = nullptr;

} // namespace

void SetSurveyHeights(ISurveyHeights *source) {
    Source = source;
}

ISurveyHeights *SurveyHeights() {
    return Source;
}
