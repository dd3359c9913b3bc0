#pragma once
// Traffic lights: a support standing on one street vertex and carrying any number of lights. Each light is
// a picture of the traffic-light library placed at an offset from the support's point and turned by its own
// angle; the support is a picture of the support library drawn at the point (unless another item shares
// the point), and a thin leader line joins the point to every light. One pixel of a picture is 0.05 m; its
// pure-red anchor pixel is what lands on the point.
//
// The libraries are the bitmaps of the data folders "Светофоры" and "Светофоры/Опоры", read once, in order
// of their file names. Items refer to their pictures by name, so an item whose picture the library lacks
// draws without it and keeps the name it was given.
#include "engine/Cp1251.h"
#include "model/ItemTypeCodes.h"
#include "model/PointItem.h"
#include "platform/gdi/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// One picture of a library.
struct TSvetoforTexRec {
    TBitmap Bitmap;                   // 32 bits per pixel
    int32_t AnchorX = 0, AnchorY = 0; // pixels, the row counted from the top
    Cp1251String Name;
};
using TSvetoforLib = std::vector<TSvetoforTexRec>;

// The leftmost pure-red pixel (255, 0, 0, whatever the fourth byte) of the lowest row that has one; (0, 0)
// when no pixel is pure red.
void FindLightAnchor(const TBitmap &bitmap, int32_t &x, int32_t &y);
// The library name of a file: its name without the extension, every "_" read as ".".
Cp1251String LightNameOfFile(const Cp1251String &fileName);
// A library entry from the bytes of a bitmap file (fileName for messages). Throws EBitmapError naming the
// file when the bytes are no bitmap.
TSvetoforTexRec MakeLightTexRec(const uint8_t *data, std::size_t size, const std::string &fileName,
                                const Cp1251String &name);
// The "*.bmp" files of the folder (any letter case) in the order of their names. A file that does not read,
// whose name has no code-page-1251 form or repeats an earlier entry's name is left out, each with a warning.
TSvetoforLib LoadLightLibrary(const std::filesystem::path &folder, std::vector<std::string> &warnings);

// The libraries of the data files, read on first use (what reading them found goes to the sign-library
// notices the window shows).
const TSvetoforLib &TrafficLightLib();
const TSvetoforLib &LightSupportLib();
void LoadLightLibraries();
// Empties both; the next use reads them again.
void FreeLightLibraries();
// The library names in library order (the list is cleared first).
void ListTrafficLightNames(std::vector<Cp1251String> &list);
void ListLightSupportNames(std::vector<Cp1251String> &list);
// The first entry with exactly the name; -1 when none.
int32_t IndexOfLightName(const TSvetoforLib &lib, const Cp1251String &name);

class TSvetoforItem;

// One light of a support (not an item of its own).
class TSvetoforSubItem {
public:
    explicit TSvetoforSubItem(TSvetoforItem &owner) : Owner_(&owner) {}

    TSvetoforItem &Owner() const { return *Owner_; }
    const Cp1251String &Name() const { return Name_; }
    // Stores the name and looks its picture up (-1 when the library lacks it).
    void SetName(const Cp1251String &name);
    int32_t LibIndex() const { return LibIndex_; }
    // Relative to the support's vertex 0.
    const TXYZ &Offset() const { return Offset_; }
    void SetOffset(const TXYZ &offset);
    // Offset := the plan point minus the support's vertex 0 (nothing without a vertex).
    void SetPosition(const TXYZ &point);
    // Radians; the picture turns counter-clockwise by it.
    float Rotation() const { return Rotation_; }
    void SetRotation(float radians);
    // The support's vertex 0 plus the offset (the offset alone without a vertex).
    TXYZ GetWorldPosition() const;

private:
    TSvetoforItem *Owner_;
    Cp1251String Name_;
    int32_t LibIndex_ = -1;
    TXYZ Offset_{};
    float Rotation_ = 0;
};

class TSvetoforItem : public TPointItem {
public:
    // One pixel of a picture on the plan, metres.
    static constexpr float PixelSize = 0.05f;

    // [0] the leader lines (5, 5, 5), then one textured triangle batch per support picture, then one per
    // light picture.
    static void ClassInitDrawBatches(TStreetStructure &street);
    int GetTypeCode() const override { return SvetoforTypeCode; }

    // The record head, then "ANC_NAME" (the support name), "SUBCOUNT" (the number of lights) and per light
    // "SVETNAME", "SVETDPOS" (x, y, z singles) and "SVETFROT" (single): all written, each optional on
    // reading. A count below 0 or beyond the bytes left is refused. A support without lights is kept.
    void LoadFromStream(TStream &stream) override;
    void SaveToStream(TStream &stream) const override;
    // The leader lines, the support picture (only on a vertex no other item shares) and the light pictures.
    void RebuildGraphics() override;
    // The smaller distance to vertex 0 and to the nearest light; hit below maxDistance.
    bool HitTest(const TXYZ &point, double &distance, double maxDistance) override;
    // The vertex and every light.
    bool GetHitBounds(TItemBounds &box) override;

    const Cp1251String &SupportName() const { return SupportName_; }
    // Stores the name and looks its picture up (-1 when the library lacks it).
    void SetSupportName(const Cp1251String &name);
    int32_t SupportIndex() const { return SupportIndex_; }

    // A new light at the end of the list (no picture yet, at the support's point).
    TSvetoforSubItem *AddLight();
    TSvetoforSubItem *GetLight(int index) const;
    int LightCount() const { return static_cast<int>(Lights_.size()); }
    // -1 when the light is not one of this support's.
    int IndexOfLight(const TSvetoforSubItem *light) const;
    // The light whose offset is nearest (in 3-D) to the point minus vertex 0; on equal distances the lower
    // index; -1 without lights.
    int NearestLight(const TXYZ &point) const;
    // Frees the light; nothing for an index out of range.
    void DeleteLight(int index);

    // The light the editor works on (not saved); -1 for none.
    int SelectedLight = -1;

    // The support's points changed (a light changed with them).
    void LightChanged();

private:
    Cp1251String SupportName_;
    int32_t SupportIndex_ = -1;
    std::vector<std::unique_ptr<TSvetoforSubItem>> Lights_;
};

void RegisterSvetoforItem();
