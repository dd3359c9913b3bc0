#pragma once
// How the process's allocator keeps the memory it is given back. Called first thing by every program that
// draws the plan (the program itself and the benchmarks that measure it).

// The GL driver takes and gives back the memory of a whole frame's work every frame (tens of megabytes
// for a long street seen whole). The C library's allocator returns freed memory at the top of its heap to
// the system once more than a threshold lies free there, and that threshold moves with what the process
// happened to free before: on some runs every frame got its memory back from the system page by page,
// and a whole-street frame took twice as long. Fixing the thresholds at the highest values the allocator
// would itself move them to keeps the frames' memory in the process from the start, whatever came first.
void KeepFreedMemoryForReuse();
