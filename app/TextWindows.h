#pragma once
// The windows whose captions and hints the designed list of the translation tool holds though none of them
// may be open when the list is made (the build makes it with `streetplan --dump-designed-texts`).
void RegisterTextWindows();
