#include "platform/gdi/GdiFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

bool IsSymbolFace(const QString &faceName) {
    static const char *const faces[] = {"Symbol",   "Wingdings", "Wingdings 2",  "Wingdings 3",
                                        "Webdings", "Marlett",   "ZapfDingbats", "MT Extra"};
    const QString face = faceName.trimmed();
    for (const char *f : faces)
        if (face.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The symbol and dingbat fonts with the symbol fonts' own code points (Debian's fonts-wine) lie outside the
// folders the font configuration searches: they join the toolkit's fonts when a picture first asks for one.
static void AddSymbolFonts() {
    static const bool added = [] {
        for (const char *file : {"symbol.ttf", "wingding.ttf", "webdings.ttf", "marlett.ttf"})
            QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(file));
        return true;
    }();
    (void)added;
}

QFont GdiFont(const QString &faceName, double height, int weight, bool italic, bool underline,
              bool strikeOut) {
    if (IsSymbolFace(faceName))
        AddSymbolFonts();
    QFont font(faceName.isEmpty() ? QStringLiteral("Arial") : faceName);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight <= 0 ? 400 : weight, 1, 1000)));
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    double em = 16.0;
    if (height < 0) {
        em = -height;
    } else if (height > 0) {
        // The em is the part of the cell that the face's ascent and descent leave.
        font.setPixelSize(100);
        const QFontMetricsF m(font);
        const double cell = m.ascent() + m.descent();
        em = height * (cell > 0 ? 100.0 / cell : 1.0);
    }
    font.setPixelSize(static_cast<int>(std::clamp(std::lround(em), 1L, 16384L)));
    return font;
}
