#pragma once
// Items made from the text exports of a CAD program (CadTextExport.h): polylines and arcs as items of a line
// type, block insertions as point items, design blocks or reference points, texts as text labels; and the
// automatic import of a folder, which looks for a fixed set of file names and gives each file's items
// their type, group and look.
//
// Every import reads its text whole first: a fault (an ECadTextError naming file, line and reason)
// leaves the street and its selection as they were. Then the selection is cleared and each item made is
// appended to its list and to the selection.
#include "engine/Cp1251.h"
#include "engine/DxVertex.h"
#include "exchange/CadTextExport.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

class TAbstractItem;
class TStreetStructure;

struct TCadImportResult {
    // The items made, in order (the selection); curves made for arcs are not among them.
    std::vector<TAbstractItem *> Items;
    // Records left out because their item would have fewer vertices than its type needs (a polyline of
    // one point, an arc of no radius): such an item would be dropped the next time the street is read.
    int Skipped = 0;
};

// Polylines and arcs as items of the line type; each arc also gets a curve item holding the same vertices
// (not selected), which marks them as an arc.
TCadImportResult ImportPolylines(TStreetStructure &street, const TCadTextLines &lines, int typeCode,
                                 const std::string &file);
// Block insertions: the insertion point is the first vertex; items of oriented point types get a second one
// a metre away in the direction of the rotation. Reference points are green (0, 128, 0).
TCadImportResult ImportBlockRefs(TStreetStructure &street, const TCadTextLines &lines, int typeCode,
                                 const std::string &file);
// Texts as text labels turned to the rotation (their direction vertex a metre away), of the default size.
TCadImportResult ImportTexts(TStreetStructure &street, const TCadTextLines &lines, const std::string &file);

// ---- The automatic import

// Which files of the folder a step reads: the one file of the whole name; stem + ".pll"; stem + ".txt";
// stem + ".pnt" and stem + "_1.pnt" .. stem + "_9.pnt", in that order.
enum class TAutoImportFiles { WholeName, Pll, Txt, Pnt10 };

// One step: the files, the type they are imported as, the group and the values set on each item made
// (a colour of alpha 0 sets none; empty texts set nothing).
struct TAutoImportStep {
    const char *Name;
    TAutoImportFiles Files;
    int TypeCode;
    const char *Group;
    // Curbs: the painted width and colour; design lines: the library style or the colour; design blocks:
    // the block name; text labels: size, colour, style and outline.
    float Width = 0;
    D3DCOLOR Color = 0;
    const char *LineDef = "";
    const char *BlockName = "";
    int32_t TextSize = 0;
    uint8_t TextStyle = 0;
    bool TextOutline = false;
};
// The 52 steps, in the order they run.
std::span<const TAutoImportStep> AutoImportSteps();
// The names of the step's files, in order (UTF-8).
std::vector<std::string> AutoImportFileNames(const TAutoImportStep &step);
// Sets the step's values and group on the item.
void ApplyAutoImportValues(TAbstractItem &item, const TAutoImportStep &step);

// The file of the folder whose name is the name (UTF-8) in any letter case, stored on disk in UTF-8 or as
// code-page-1251 bytes; an empty path when there is none. An exact match is preferred.
std::filesystem::path FindCadFile(const std::vector<std::filesystem::path> &entries, const std::string &name);
// The regular files of the folder (sorted by their bytes); empty when it cannot be read.
std::vector<std::filesystem::path> ListFolder(const std::filesystem::path &dir);
// A file name as the user reads it: UTF-8 as stored, or code-page-1251 bytes converted.
std::string DisplayFileName(const std::filesystem::path &file);

// A file's bytes, or an ECadTextError (unreadable, or larger than 256 MiB).
std::string ReadCadTextFile(const std::filesystem::path &file);

struct TAutoImportFailure {
    std::string File;
    int Line = 0;
    std::string Reason;
};

struct TAutoImportHooks {
    // Before each file (index of total): false stops the import there (cancelled).
    std::function<bool(int index, int total, const std::string &file)> Progress;
    // The file's text as the window shows it, before it is imported.
    std::function<void(const std::filesystem::path &file, const std::string &bytes)> Loaded;
    // After each file (and after the files of a design-block step): redraw and bring the window up to date.
    std::function<void()> Refresh;
};

struct TAutoImportReport {
    int Files = 0;
    int Imported = 0;
    bool Cancelled = false;
    std::vector<TAutoImportFailure> Failures;
};

// Runs every step whose files are in the folder; a file that fails is listed and the import goes on.
// After each curb or design-line file the street's points closer than 0.05 are merged and the lines the
// file made are linked where they share their ends.
TAutoImportReport RunAutoImport(TStreetStructure &street, const std::filesystem::path &dir,
                                const TAutoImportHooks &hooks);

// ---- The types offered for each kind of file

// Types whose class derives from the line item class (what a ".pll" file may be imported as), in code order.
std::vector<int> PolylineImportTypes();
// Types whose class derives from the point item class, and design blocks and reference points (".pnt").
std::vector<int> BlockRefImportTypes();
// The class of the type derives from the oriented point class (its items take a direction vertex).
bool IsOrientedPointType(int typeCode);
