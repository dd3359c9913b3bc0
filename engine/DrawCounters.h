#pragma once
// What the retained batches held and drew since the counters were last reset (once per frame by the main
// window): the vertices of every batch drawn, and of those the vertices that went to the device.
#include <cstdint>

struct TDrawCounters {
    uint64_t TotalPoints = 0, DrawnPoints = 0;
};

TDrawCounters &DrawCounters();
void ResetDrawCounters();
