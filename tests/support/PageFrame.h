#pragma once
// A printed page checked from outside: the page rasterised by pdftoppm, and where its frame lies.
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace sptest {

// The frame's dark pixels on a rasterised page: the first and last columns and rows (mm from the
// paper's top-left corner) where a long dark run stands.
struct FrameEdges {
    double Left = -1, Top = -1, Right = -1, Bottom = -1;
};

inline FrameEdges FindFrame(const QImage &page, double pxPerMm) {
    auto darkColumn = [&](int x) {
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            n += qGray(page.pixel(x, y)) < 100;
        return n > page.height() / 4;
    };
    auto darkRow = [&](int y) {
        int n = 0;
        for (int x = 0; x < page.width(); ++x)
            n += qGray(page.pixel(x, y)) < 100;
        return n > page.width() / 4;
    };
    FrameEdges e;
    for (int x = 0; x < page.width() && e.Left < 0; ++x)
        if (darkColumn(x))
            e.Left = x / pxPerMm;
    for (int x = page.width() - 1; x >= 0 && e.Right < 0; --x)
        if (darkColumn(x))
            e.Right = (x + 1) / pxPerMm;
    for (int y = 0; y < page.height() && e.Top < 0; ++y)
        if (darkRow(y))
            e.Top = y / pxPerMm;
    for (int y = page.height() - 1; y >= 0 && e.Bottom < 0; --y)
        if (darkRow(y))
            e.Bottom = (y + 1) / pxPerMm;
    return e;
}

// The first page of the PDF at the resolution (dots per inch), through pdftoppm; a null image when it
// fails.
inline QImage RasterisePdf(const QString &pdf, int dpi, const QString &pngBase) {
    QProcess p;
    p.start("pdftoppm", {"-r", QString::number(dpi), "-png", "-singlefile", pdf, pngBase});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QImage(pngBase + QStringLiteral(".png"));
}

} // namespace sptest
