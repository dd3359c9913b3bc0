#pragma once
// The lens correction of a survey frame: a grid of 33 x 25 nodes, each saying where in the frame area a
// point of the picture is drawn, and the picture as a texture on it. Drawn as a textured triangle list of
// 4608 vertices (two triangles per cell) in one call, the grid undoes the lens's distortion.
//
// A node holds u, v (the picture point, in units of a 1024 x 512 texture whose top-left width x height
// texels hold the frame) and x, y (where it is drawn: x from -1 to 1 across the frame area's width, y in
// the same unit, upward). Node (i, j), i = -16..16, j = -12..12, is stored column by column at index
// (i + 16) * 25 + (j + 12): the byte image of a stream's "TextureGrid" blob. A frame larger than 1024 x 512
// gets a texture that large, and the coordinates are scaled to reach the same texels in it.
//
// Pixels of exactly black are transparent (the view's clear shows through).
#include "engine/DxVertex.h"
#include "engine/MyJpegTypes.h"
#include "platform/d3d9/D3D9.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class TdxRenderer;

class TTexSphereCorrector3 {
public:
    static constexpr int HalfColumns = 16, HalfRows = 12;
    static constexpr int Columns = 2 * HalfColumns + 1, Rows = 2 * HalfRows + 1;
    static constexpr std::size_t NodeCount = std::size_t(Columns) * Rows;
    static constexpr std::size_t GridSize = NodeCount * 16;
    static constexpr std::size_t VertexCount = std::size_t(Columns - 1) * (Rows - 1) * 6;
    // The texture the stored coordinates are in units of.
    static constexpr int BaseTextureWidth = 1024, BaseTextureHeight = 512;

    struct TNode {
        float U = 0, V = 0, X = 0, Y = 0;
    };
    using TGrid = std::array<TNode, NodeCount>;
    static_assert(sizeof(TGrid) == 13200 && VertexCount == 4608);

    TTexSphereCorrector3();
    ~TTexSphereCorrector3();
    TTexSphereCorrector3(const TTexSphereCorrector3 &) = delete;
    TTexSphereCorrector3 &operator=(const TTexSphereCorrector3 &) = delete;

    // The grid that draws a width x height picture undistorted: the whole picture across x = -1..1 and
    // y = +-height / width, texel edges on the frame's edges.
    static TGrid IdentityGrid(int32_t width, int32_t height);
    // A blob is taken when it has exactly GridSize bytes and every value is finite; false otherwise (the
    // grid is unchanged).
    static bool GridFromBytes(std::span<const uint8_t> bytes, TGrid &grid);

    const TGrid &Grid() const { return grid_; }
    void SetGrid(const TGrid &grid) { grid_ = grid; }
    const uint8_t *GridData() const { return reinterpret_cast<const uint8_t *>(grid_.data()); }
    static constexpr std::size_t GridDataSize() { return GridSize; }
    // i = -16..16, j = -12..12.
    TNode &Node(int i, int j) {
        return grid_[std::size_t(i + HalfColumns) * Rows + std::size_t(j + HalfRows)];
    }
    const TNode &Node(int i, int j) const {
        return grid_[std::size_t(i + HalfColumns) * Rows + std::size_t(j + HalfRows)];
    }

    // The picture to draw: decode into it, then PictureChanged. Its texture goes up once, at the next draw
    // (and again only for another device). Keyed: its pixels' fourth bytes already key pure black (as the
    // decoder writes them when asked), so they go up as they are; else they are keyed in place first.
    TFrameBitmap &Picture() { return picture_; }
    void PictureChanged(bool keyed = false);
    // No picture: the grid draws nothing until the next one.
    void ClearPicture();
    bool HasPicture() const { return picture_.Width > 0 && picture_.Height > 0; }

    // The texture's size for the picture: 1024 x 512, or as large as the picture.
    int32_t TextureWidth() const;
    int32_t TextureHeight() const;
    // The grid's triangles as drawn: positions and texture coordinates scaled to the texture.
    void MakeVertices(std::span<TDxVertex> out) const;

    // The picture on the grid through the renderer's matrices; the texture is left unbound.
    void Draw(TdxRenderer &renderer);
    // Sends the picture to the renderer's device now (Draw does when it changed).
    void UploadPicture(TdxRenderer &renderer);
    // How many times a picture went up to a device (tests, benchmarks).
    uint64_t Uploads() const { return uploads_; }

private:
    TGrid grid_{};
    TFrameBitmap picture_;
    uint64_t pictureSerial_ = 0;
    bool pictureKeyed_ = false;
    // The texture of the device drawn on last, and which picture it holds.
    std::shared_ptr<IDirect3DTexture9> texture_;
    std::weak_ptr<IDirect3DDevice9> device_;
    uint64_t textureSerial_ = 0;
    uint64_t uploads_ = 0;
};
