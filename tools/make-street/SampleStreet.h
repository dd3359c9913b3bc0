#pragma once
// The sample street the program opens on `make run`: a gently curving avenue 160 m long with two road ways
// and a dividing strip between them, lawns and sidewalks on both sides sharing their edges, curbs along
// the road ways' edges on the shared vertices, manholes on the road, traffic lights, surface defects and a
// raster under it all, with styles in each design library and a line-marking table of its own. Only the
// item types that have a registered class are placed.
#include "model/StreetStructure.h"

#include <string>

// The raster the sample street lays under itself, by the name it stores: a file beside the street file.
inline constexpr const char *SampleRasterName = "Street.ZSub";
// Writes that raster (a small photo-like picture) to the file.
void WriteSampleRaster(const std::string &fileName);

void MakeSampleStreet(TStreetStructure &street);
