// The sample street's signs in the real window: the digits of the speed limit read as its picture shows
// them, neither upside down nor mirrored.
#include "e2e/E2ESupport.h"
#include "objects/MetafileLib.h"
#include "objects/RoadSignItem.h"
#include "platform/gdi/Metafile.h"
#include "shell/StreetsHolder.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

using namespace e2etest;

class SampleSignsE2E : public WindowTest {};

bool Dark(QRgb c) {
    return qGray(c) < 128;
}

TEST_F(SampleSignsE2E, TheSpeedLimitsDigitsReadUpright) {
    const std::string sample = (sptest::SourceDir() / "examples" / "Street.zrv").string();
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    ASSERT_TRUE(OpenStreetInWindow(startUp, sample));
    const TRoadSignItem *limit = nullptr;
    for (const auto &item : form.Holder().Streets(0).Lists(RoadSignTypeCode)) {
        const auto *sign = dynamic_cast<const TRoadSignItem *>(item.get());
        if (sign && sign->LibIndex() >= 0 &&
            SignMetafileLibrary().GetName(sign->LibIndex()) == Cp1251String("3-24.emf"))
            limit = sign;
    }
    ASSERT_NE(limit, nullptr);
    TXYZ centre, ax, ay;
    limit->GetFrame(centre, ax, ay);
    const double w = limit->Width(), h = limit->Height();
    ASSERT_TRUE(ShowAround(form, centre.x, centre.y, 3 * w * std::hypot(ax.x, ax.y)));
    const TPicture shown = Picture(form);

    // The picture as it should show, 4 pixels a picture unit.
    constexpr int Scale = 4;
    QImage expected(int(w) * Scale, int(h) * Scale, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        limit->Metafile()->Play(p, QRectF(0, 0, expected.width(), expected.height()));
    }
    // Only where the picture and its upside-down copy differ (the digits, not the symmetric disc) does a
    // pixel tell which way the plate shows; there the window must agree with the picture.
    int telling = 0, agree = 0, agreeTurned = 0;
    for (int y = 0; y < expected.height(); y += 2)
        for (int x = 0; x < expected.width(); x += 2) {
            const bool want = Dark(expected.pixel(x, y)), turned = Dark(expected.pixel(x, expected.height() - 1 - y));
            if (want == turned)
                continue;
            const double u = (x + 0.5) / Scale - w / 2, v = h / 2 - (y + 0.5) / Scale;
            const QPoint at = PlanPixel(form, {float(centre.x + u * ax.x + v * ay.x),
                                               float(centre.y + u * ax.y + v * ay.y), 0});
            const bool got = qGray(QRgb(shown.At(at))) < 128;
            ++telling;
            agree += got == want;
            agreeTurned += got == turned;
        }
    ASSERT_GT(telling, 200) << "the picture has no digits to tell by";
    EXPECT_GT(agree, telling * 8 / 10) << agree << " of " << telling << " agree, " << agreeTurned
                                        << " with the upside-down picture";
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-sample-speed-limit.png")));
    EXPECT_TRUE(prompts_.Log().isEmpty()) << prompts_.Log().join("\n").toStdString();
}

} // namespace
