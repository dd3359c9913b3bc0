#pragma once
// What the printing tests share: printers of the test's own (each printing into a PDF file of a folder,
// or failing to start), a tile renderer that paints a known picture instead of drawing the street, and a
// reader of BMP files written from the file format alone.
#include "exchange/PlanDefineItem.h"
#include "platform/gdi/Bitmap.h"
#include "platform/print/PrinterBackend.h"

#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace printtest {

class TFakePrinters : public IPrinterBackend {
public:
    struct TPrinter {
        TPrinterInfo Info;
        TPrinterPageCaps Caps;
        // The printer cannot start a document (its output folder is missing).
        bool FailBegin = false;
    };
    std::vector<TPrinter> List;
    QString Default;
    // Where the printers' pages go: "<folder>/<printer>.pdf".
    QString Folder;
    // The settings the last call was given (nothing: the printer's defaults).
    std::optional<TPrinterDevMode> LastMode;
    int CapsCalls = 0;

    std::vector<TPrinterInfo> Printers() override {
        std::vector<TPrinterInfo> out;
        for (const TPrinter &p : List)
            out.push_back(p.Info);
        return out;
    }
    QString DefaultPrinter() override { return Default; }
    bool PageCaps(const QString &printer, const TPrinterDevMode *mode, double, double,
                  TPrinterPageCaps &caps) override {
        ++CapsCalls;
        const TPrinter *p = Find(printer);
        LastMode = mode ? std::optional<TPrinterDevMode>(*mode) : std::nullopt;
        if (p)
            caps = p->Caps;
        return p != nullptr;
    }
    std::unique_ptr<QPrinter> CreatePrinter(const QString &printer, const TPrinterDevMode *mode,
                                            const TSheetPaper &paper) override {
        const TPrinter *p = Find(printer);
        LastMode = mode ? std::optional<TPrinterDevMode>(*mode) : std::nullopt;
        if (!p)
            return nullptr;
        const QString folder = p->FailBegin ? Folder + QStringLiteral("/missing") : Folder;
        std::unique_ptr<QPrinter> out =
            CreatePdfPrinter(paper, folder + u'/' + printer + QStringLiteral(".pdf"));
        if (mode)
            ApplyPrinterDevMode(*out, *mode);
        return out;
    }

private:
    const TPrinter *Find(const QString &name) const {
        for (const TPrinter &p : List)
            if (p.Info.Name == name)
                return &p;
        return nullptr;
    }
};

// The colour of a printable-area pixel in the pattern: blocks of 4 x 4 pixels, each of its own colour
// along a row of blocks (so that packed rows stay small and a shift of a pixel shows).
inline uint32_t PatternColour(int x, int y) {
    const int bx = x / 4, by = y / 4;
    return 0xFF000000u | uint32_t((bx * 7) & 0xFF) << 16 | uint32_t((by * 5) & 0xFF) << 8 |
           uint32_t((bx + by) & 0xFF);
}

// Tiles that show the pattern where the printable area lies (and beyond it, as the plan would), in the
// order of a job; before each tile, after the sink's own Before, beforeTile sees the tile's column and row
// (and may throw, or press buttons).
inline TPlanTileRenderer PatternRenderer(std::function<void(int column, int row)> beforeTile = {}) {
    return [beforeTile](TPlanDefineItem &sheet, int n, bool, double, double, const TPlanTileSink &sink) {
        const int w = sheet.PrintWidthPx(), h = sheet.PrintHeightPx();
        const int lastColumn = (w - 1) / n, lastRow = (h - 1) / n;
        TBitmap tile(n, n, TPixelFormat::pf24bit);
        for (int row = 0; row <= lastRow; ++row)
            for (int column = 0; column <= lastColumn; ++column) {
                if (sink.Before && !sink.Before(column, row, lastColumn, lastRow))
                    return;
                if (beforeTile)
                    beforeTile(column, row);
                // Rows of a block of the pattern are alike: one made, three copied.
                for (int y = 0; y < n; ++y) {
                    uint8_t *line = tile.ScanLine(y);
                    if ((row * n + y) % 4 != 0 && y > 0) {
                        std::memcpy(line, tile.ScanLine(y - 1), std::size_t(n) * 3);
                        continue;
                    }
                    for (int x = 0; x < n; ++x) {
                        const uint32_t c = PatternColour(column * n + x, row * n + y);
                        line[3 * x] = uint8_t(c);
                        line[3 * x + 1] = uint8_t(c >> 8);
                        line[3 * x + 2] = uint8_t(c >> 16);
                    }
                }
                if (sink.Tile)
                    sink.Tile(column, row, std::min(n, w - column * n), std::min(n, h - row * n), tile);
            }
    };
}

// A 24-bit uncompressed BMP file read from its bytes.
struct TBmpFile {
    uint32_t FileSize = 0, PixelOffset = 0;
    int32_t Width = 0, Height = 0;
    uint16_t BitCount = 0;
    uint32_t Compression = 0, ImageSize = 0;
    int32_t XPelsPerMeter = 0, YPelsPerMeter = 0;
    QImage Picture; // RGB888, top row first
};

// The headers, and with pixels the picture too.
inline TBmpFile ReadBmp(const std::vector<uint8_t> &b, bool pixels = true) {
    auto u = [&](std::size_t at, int bytes) {
        if (at + std::size_t(bytes) > b.size())
            throw std::runtime_error("BMP cut short");
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | b[at + std::size_t(i)];
        return v;
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        throw std::runtime_error("no BMP header");
    TBmpFile f;
    f.FileSize = u(2, 4);
    f.PixelOffset = u(10, 4);
    if (u(14, 4) != 40)
        throw std::runtime_error("not a BITMAPINFOHEADER");
    f.Width = int32_t(u(18, 4));
    f.Height = int32_t(u(22, 4));
    f.BitCount = uint16_t(u(28, 2));
    f.Compression = u(30, 4);
    f.ImageSize = u(34, 4);
    f.XPelsPerMeter = int32_t(u(38, 4));
    f.YPelsPerMeter = int32_t(u(42, 4));
    if (f.BitCount != 24 || f.Compression != 0 || f.Width <= 0 || f.Height <= 0)
        throw std::runtime_error("not a bottom-up 24-bit BMP");
    const std::size_t row = (std::size_t(f.Width) * 3 + 3) / 4 * 4;
    if (f.PixelOffset + row * std::size_t(f.Height) != b.size())
        throw std::runtime_error("pixels do not end the file");
    if (!pixels)
        return f;
    // Rows are B, G, R, the bottom row first.
    f.Picture = QImage(f.Width, f.Height, QImage::Format_BGR888);
    for (int y = 0; y < f.Height; ++y)
        std::memcpy(f.Picture.scanLine(y), b.data() + f.PixelOffset + row * std::size_t(f.Height - 1 - y),
                    std::size_t(f.Width) * 3);
    return f;
}

} // namespace printtest

namespace printtest {

// The bytes of a file, read in one go (large bitmaps byte by byte take long under the sanitizers).
inline std::vector<uint8_t> FileBytes(const QString &fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + fileName.toStdString());
    const QByteArray all = f.readAll();
    return std::vector<uint8_t>(all.begin(), all.end());
}

} // namespace printtest
