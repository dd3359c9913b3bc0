/*
 * Draws every image the program shows at run time with QPainter rather than loading files: one
 * 24-pixel picture per named action, one 16-pixel picture per item type, and one 16-pixel info
 * picture. The constructor fills the three image lists in table order, so an action's index in
 * Img24x24 equals its row in ActionPictures, which ActionImageNames and ActionImageIndex use too.
 * ActionIcon turns a name into an icon: it prefers a desktop theme icon where the row names one,
 * uses the drawn picture otherwise, and uses a text badge for names missing from the table.
 * ImageData returns the first module made, creating one on first use.
 */
#include "shell/ImageData.h"

#include "model/ItemTypes.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <array>
#include <cmath>
#include <functional>

namespace {

// A polygon from its points (a bare brace list of two points would also read as a rectangle).
QPolygonF Pts(std::initializer_list<QPointF> points) {
    return QPolygonF(QList<QPointF>(points));
}

QPointer<TImageDataModule> &Instance() {
    // A QPointer reads null again once the module is destroyed, and ImageData then makes a new
    // one.
    static QPointer<TImageDataModule> module;
    return module;
}

using TDraw = std::function<void(QPainter &)>;

// The 24-pixel action pictures, the 16-pixel item pictures, the info picture and the badges all
// come from here. The draw function works in the pixel coordinates of a size-by-size square with
// the origin at the top left.
QPixmap Picture(int size, const TDraw &draw) {
    QPixmap pm(size, size);
    // Each picture starts fully transparent, so only the drawn strokes show over the button's own
    // background.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

// Colours shared by the action pictures: Ink for outlines, and Blue, Red and Green for marks.
const QColor Ink(40, 40, 40);
const QColor Blue(30, 90, 200);
const QColor Red(210, 40, 40);
const QColor Green(40, 150, 60);

// Sets a pen with round caps and joins and clears the brush, so outlines drawn after this call are
// not filled by an earlier brush.
void Pen(QPainter &p, const QColor &c, double w = 1.6) {
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// A filled arrow head at tip pointing along angle (radians, screen y downwards).
void ArrowHead(QPainter &p, QPointF tip, double angle, double len, const QColor &c) {
    // The two back corners lie len behind the tip, 0.5 radian to either side of the direction. For
    // example, with tip (21,12), angle 0 and len 8, the corners land near (14.0,15.8) and
    // (14.0,8.2).
    const QPointF a = tip - QPointF(std::cos(angle - 0.5) * len, std::sin(angle - 0.5) * len);
    const QPointF b = tip - QPointF(std::cos(angle + 0.5) * len, std::sin(angle + 0.5) * len);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(Pts({tip, a, b}));
}

// A straight arrow across the 24-pixel box; dx, dy give its direction.
void Arrow(QPainter &p, int dx, int dy) {
    const QPointF c(12, 12);
    // Callers pass -1, 0 or 1. For dx 1 and dy 0 the shaft runs from (4,12) to (18,12) and the
    // head's tip sits at (21,12), so the 8-pixel head covers the end of the thick shaft.
    const QPointF tip = c + QPointF(dx * 9, dy * 9);
    Pen(p, Blue, 3);
    p.drawLine(c - QPointF(dx * 8, dy * 8), tip - QPointF(dx * 3, dy * 3));
    ArrowHead(p, tip, std::atan2(dy, dx), 8, Blue);
}

// A three-quarter circle with an arrow head, clockwise or not.
void TurnArrow(QPainter &p, QRectF box, bool clockwise, const QColor &c = Blue) {
    Pen(p, c, 2.2);
    // drawArc takes angles in sixteenths of a degree, counted counter-clockwise from three
    // o'clock, so a negative span draws clockwise.
    p.drawArc(box, 45 * 16, clockwise ? -270 * 16 : 270 * 16);
    const QPointF centre = box.center();
    const double r = box.width() / 2;
    const double end = (clockwise ? 45.0 + 270.0 : 45.0 - 270.0) * M_PI / 180.0; // screen angle of the end
    const QPointF tip = centre + QPointF(std::cos(end) * r, -std::sin(end) * r);
    const double dir = clockwise ? -end - M_PI / 2 : -end + M_PI / 2; // tangent in screen coordinates
    ArrowHead(p, tip + QPointF(std::cos(dir), std::sin(dir)) * 2, dir, 6, c);
}

void Magnifier(QPainter &p, QChar sign) {
    Pen(p, Ink, 2);
    // The lens is a 13-pixel circle at the top left, with a thick handle from (15,15) to (21,21).
    // A sign other than + or - draws only these two parts, as SelectArea and Zoom use it.
    p.drawEllipse(QRectF(3, 3, 13, 13));
    Pen(p, Ink, 3.5);
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
    Pen(p, Blue, 2);
    if (sign == u'+' || sign == u'-')
        p.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
    if (sign == u'+')
        p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
}

void Corners(QPainter &p) {
    Pen(p, Blue, 2);
    // Each entry is a corner point plus the two signs that turn its 6-pixel ticks inward. For
    // example, {21, 3, -1, 1} draws from (21,3) left to (15,3) and down to (21,9).
    for (const auto &[x, y, sx, sy] : std::array<std::array<int, 4>, 4>{
             {{3, 3, 1, 1}, {21, 3, -1, 1}, {3, 21, 1, -1}, {21, 21, -1, -1}}}) {
        p.drawLine(QPointF(x, y), QPointF(x + 6 * sx, y));
        p.drawLine(QPointF(x, y), QPointF(x, y + 6 * sy));
    }
    p.setBrush(QColor(120, 160, 230));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(8, 8, 8, 8));
}

void Hand(QPainter &p, double x0 = 4, double y0 = 3, double s = 1) {
    QPainterPath path;
    // Every measure is multiplied by s and offset by (x0, y0), so Rotate can draw the same hand at
    // 0.55 scale from (8,8). The palm, four fingers (the outer two start 2·s lower) and the thumb
    // are merged by simplified() into one outline, which is drawn once.
    path.addRoundedRect(QRectF(x0 + 3 * s, y0 + 8 * s, 11 * s, 10 * s), 3 * s, 3 * s);
    for (int i = 0; i < 4; ++i)
        path.addRoundedRect(
            QRectF(x0 + (3 + i * 2.8) * s, y0 + (2 + (i == 0 || i == 3 ? 2 : 0)) * s, 2.6 * s, 9 * s),
            1.3 * s, 1.3 * s);
    path.addRoundedRect(QRectF(x0, y0 + 9 * s, 5 * s, 2.6 * s), 1.3 * s, 1.3 * s);
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(250, 220, 180));
    p.drawPath(path.simplified());
}

void Page(QPainter &p) {
    // The page's top-right corner is cut from (15,2) to (20,7), and the polyline after it draws
    // the folded flap.
    QPolygonF page({{5, 2}, {15, 2}, {20, 7}, {20, 22}, {5, 22}});
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    p.drawPolyline(Pts({{15, 2}, {15, 7}, {20, 7}}));
}

void Disk(QPainter &p, QPointF at, double s = 1) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(60, 100, 180));
    // The body, label and shutter scale with s, but the corner radius stays 2 pixels and the pen
    // stays 1 pixel wide.
    p.drawRoundedRect(QRectF(at.x(), at.y(), 16 * s, 16 * s), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(at.x() + 3 * s, at.y() + 1 * s, 10 * s, 6 * s));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(at.x() + 4 * s, at.y() + 10 * s, 8 * s, 6 * s));
}

// The small pointer of the choosing actions, at the bottom right.
void Pointer(QPainter &p, QPointF at) {
    // The points are relative to the arrow's tip, which translate moves to at. At (13,11) the
    // arrow reaches about (20,22), near the bottom-right corner of the 24-pixel box.
    QPolygonF arrow({{0, 0}, {0, 10}, {2.5, 7.5}, {4.5, 11}, {6, 10.2}, {4, 7}, {7, 7}});
    arrow.translate(at);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
}

// The polyline shared by the point-editor pictures; the highlight indexes 0 to 3 given to Vertices
// pick one of its four points.
const QPolygonF Zigzag({{3, 18}, {9, 7}, {15, 14}, {21, 4}});

void Vertices(QPainter &p, const QPolygonF &line, int highlight, const QColor &mark = Red) {
    Pen(p, Ink, 1.6);
    p.drawPolyline(line);
    for (int i = 0; i < line.size(); ++i) {
        p.setPen(QPen(Ink, 1));
        // A highlight of -1 matches no index, so every vertex box stays white; a valid index fills
        // that single box with mark.
        p.setBrush(i == highlight ? mark : QColor(Qt::white));
        p.drawRect(QRectF(line[i].x() - 2.5, line[i].y() - 2.5, 5, 5));
    }
}

void Plus(QPainter &p, QPointF c, const QColor &col = Green) {
    Pen(p, col, 2.4);
    p.drawLine(c - QPointF(4, 0), c + QPointF(4, 0));
    p.drawLine(c - QPointF(0, 4), c + QPointF(0, 4));
}

void Cross(QPainter &p, QPointF c, const QColor &col = Red) {
    Pen(p, col, 2.4);
    p.drawLine(c - QPointF(3.5, 3.5), c + QPointF(3.5, 3.5));
    p.drawLine(c - QPointF(3.5, -3.5), c + QPointF(3.5, -3.5));
}

// Head i points at angle i·90°. In screen coordinates 90° is down, so the heads point right, down,
// left and up, each at distance r from c, at the ends of the two lines.
void FourWay(QPainter &p, QPointF c, double r, const QColor &col = Blue) {
    Pen(p, col, 1.6);
    p.drawLine(c - QPointF(r, 0), c + QPointF(r, 0));
    p.drawLine(c - QPointF(0, r), c + QPointF(0, r));
    for (int i = 0; i < 4; ++i) {
        const double a = i * M_PI / 2;
        ArrowHead(p, c + QPointF(std::cos(a) * r, std::sin(a) * r), a, 4, col);
    }
}

// The five-sided outline shared by the selection, creation, deletion and whole-item pictures; only
// its fill changes.
void Area(QPainter &p, const QColor &fill) {
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(fill);
    p.drawPolygon(Pts({{3, 16}, {5, 4}, {14, 2}, {19, 9}, {12, 17}}));
}

// One row of the action table: the name ActionImageIndex matches, an optional theme icon that
// ActionIcon prefers, and the function that draws the 24-pixel picture.
struct TActionPicture {
    const char *Name;
    const char *Theme; // desktop theme icon name, or nullptr
    TDraw Draw;
};

const std::vector<TActionPicture> &ActionPictures() {
    // Built once, on the first call. Row order is the index order of Img24x24 and
    // ActionImageNames, so inserting or moving a row shifts the index of every row after it.
    static const std::vector<TActionPicture> table = {
        // Files and streets.
        {"NewStreet", "document-new",
         [](QPainter &p) {
             Page(p);
             Plus(p, {17, 17});
         }},
        {"OpenStreet", "document-open",
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1.2));
             p.setBrush(QColor(240, 200, 90));
             p.drawPolygon(Pts({{2, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 20}, {2, 20}}));
             p.setBrush(QColor(250, 225, 130));
             p.drawPolygon(Pts({{5, 11}, {23, 11}, {20, 20}, {2, 20}}));
         }},
        {"SaveStreet", "document-save",
         [](QPainter &p) {
             Disk(p, {4, 4});
         }},
        {"SaveAll", "document-save-all",
         [](QPainter &p) {
             Disk(p, {1, 1}, 0.8);
             Disk(p, {8, 8}, 0.9);
         }},
        {"SaveAs", "document-save-as",
         [](QPainter &p) {
             Disk(p, {2, 2}, 0.9);
             Pen(p, Red, 2.2);
             p.drawLine(QPointF(13, 21), QPointF(21, 13));
         }},
        {"Groups", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             for (int i = 0; i < 3; ++i) {
                 // Three hues 90° apart, starting at 40; each bar sits 3 pixels right of and 6
                 // pixels below the one before it.
                 p.setBrush(QColor::fromHsv(40 + i * 90, 120, 240));
                 p.drawRect(QRectF(3 + i * 3, 3 + i * 6, 14, 6));
             }
         }},
        {"ShowPlan", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(QColor(220, 235, 220));
             p.drawRect(QRectF(2, 3, 20, 18));
             Pen(p, QColor(120, 120, 120), 4);
             p.drawLine(QPointF(2, 14), QPointF(22, 10));
             // The thin white line is drawn over the grey 4-pixel stroke so it shows as a centre
             // line.
             Pen(p, Qt::white, 1);
             p.drawLine(QPointF(3, 14), QPointF(21, 10.5));
         }},
        {"ShowVideo", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(QColor(60, 60, 60));
             p.drawRoundedRect(QRectF(2, 6, 15, 12), 2, 2);
             p.drawPolygon(Pts({{17, 10}, {22, 7}, {22, 17}, {17, 14}}));
             p.setBrush(QColor(120, 180, 255));
             p.drawEllipse(QRectF(5, 8.5, 7, 7));
         }},
        {"PrintSetup", "document-print",
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(6, 2, 12, 8));
             p.setBrush(QColor(170, 170, 170));
             p.drawRoundedRect(QRectF(2, 9, 20, 9), 2, 2);
             p.setBrush(Qt::white);
             p.drawRect(QRectF(6, 15, 12, 7));
         }},
        {"Detail", nullptr,
         [](QPainter &p) {
             // -1 highlights no vertex, leaving a plain outline under the red circle.
             Vertices(p, Pts({{3, 19}, {12, 5}, {21, 19}}), -1);
             Pen(p, Red, 1.2);
             p.drawEllipse(QRectF(8, 11, 8, 8));
         }},
        // View.
        {"ShowAll", "zoom-fit-best", [](QPainter &p) { Corners(p); }},
        {"ShiftLeft", nullptr, [](QPainter &p) { Arrow(p, -1, 0); }},
        {"ShiftRight", nullptr, [](QPainter &p) { Arrow(p, 1, 0); }},
        {"ShiftUp", nullptr, [](QPainter &p) { Arrow(p, 0, -1); }},
        {"ShiftDown", nullptr, [](QPainter &p) { Arrow(p, 0, 1); }},
        {"RotCW", nullptr, [](QPainter &p) { TurnArrow(p, QRectF(4, 4, 16, 16), true); }},
        {"RotCCW", nullptr, [](QPainter &p) { TurnArrow(p, QRectF(4, 4, 16, 16), false); }},
        {"ScaleUp", "zoom-in", [](QPainter &p) { Magnifier(p, u'+'); }},
        {"ScaleDown", "zoom-out", [](QPainter &p) { Magnifier(p, u'-'); }},
        {"ShiftView", nullptr, [](QPainter &p) { Hand(p); }},
        {"SelectArea", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Blue, 1.4, Qt::DashLine));
             p.drawRect(QRectF(3, 4, 15, 12));
             Magnifier(p, QChar());
         }},
        {"Zoom", nullptr,
         [](QPainter &p) {
             Magnifier(p, QChar());
             Pen(p, Blue, 1.4);
             p.drawLine(QPointF(6, 9.5), QPointF(13, 9.5));
             // The heads at x 14 and x 5 sit on the ends of the line from 6 to 13, making a double
             // arrow inside the lens.
             ArrowHead(p, {14, 9.5}, 0, 4, Blue);
             ArrowHead(p, {5, 9.5}, M_PI, 4, Blue);
         }},
        {"Rotate", nullptr,
         [](QPainter &p) {
             TurnArrow(p, QRectF(3, 3, 18, 18), true);
             // The hand is drawn at 0.55 scale from (8,8), inside the turning arrow's circle.
             Hand(p, 8, 8, 0.55);
         }},
        {"AllStreetsDraw", nullptr,
         [](QPainter &p) {
             Pen(p, QColor(150, 150, 230), 4);
             p.drawLine(QPointF(2, 7), QPointF(22, 5));
             Pen(p, QColor(90, 90, 90), 4);
             p.drawLine(QPointF(2, 17), QPointF(22, 15));
         }},
        // Choosing and items.
        {"VisibleLayers", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             const QColor colours[] = {QColor(120, 200, 120), QColor(240, 200, 90), QColor(120, 160, 230)};
             for (int i = 0; i < 3; ++i) {
                 p.setBrush(colours[i]);
                 // Each diamond is 5 pixels higher than the one before; a later one is drawn over
                 // the earlier ones, so the last is on top.
                 p.drawPolygon(QPolygonF(
                     {{2, 14.0 - i * 5}, {12, 9.0 - i * 5}, {22, 14.0 - i * 5}, {12, 19.0 - i * 5}}));
             }
         }},
        {"SelectPolygon", nullptr,
         [](QPainter &p) {
             Area(p, QColor(150, 190, 240));
             Pointer(p, {13, 11});
         }},
        {"SelectLine", nullptr,
         [](QPainter &p) {
             Pen(p, Blue, 2.2);
             p.drawPolyline(Pts({{2, 16}, {8, 5}, {14, 12}, {20, 3}}));
             Pointer(p, {13, 11});
         }},
        {"SelectPoint", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(Blue);
             p.drawEllipse(QRectF(4, 4, 7, 7));
             p.drawEllipse(QRectF(14, 3, 5, 5));
             Pointer(p, {13, 11});
         }},
        {"SelectAny", nullptr,
         [](QPainter &p) {
             Area(p, QColor(200, 220, 160));
             Pen(p, Blue, 2);
             p.drawLine(QPointF(4, 20), QPointF(20, 14));
             Pointer(p, {13, 11});
         }},
        {"SelectSpecial", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(QColor(250, 230, 120));
             p.drawRoundedRect(QRectF(3, 3, 12, 12), 2, 2);
             p.setPen(Ink);
             p.drawText(QRectF(3, 3, 12, 12), Qt::AlignCenter, QStringLiteral("T"));
             Pointer(p, {13, 11});
         }},
        {"SelectAll", "edit-select-all",
         [](QPainter &p) {
             p.setPen(QPen(Blue, 1.2, Qt::DashLine));
             p.drawRect(QRectF(2, 2, 20, 20));
             Area(p, QColor(150, 190, 240));
         }},
        {"FilterSelection", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1.2));
             p.setBrush(QColor(150, 190, 240));
             p.drawPolygon(Pts({{2, 3}, {22, 3}, {14, 12}, {14, 21}, {10, 19}, {10, 12}}));
         }},
        {"UniReport", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(2, 3, 20, 18));
             // Rows at y 8, 12, 16 and 20, plus one column at x 9, draw a table.
             for (int y = 8; y < 21; y += 4)
                 p.drawLine(QPointF(2, y), QPointF(22, y));
             p.drawLine(QPointF(9, 3), QPointF(9, 21));
         }},
        {"CalcAreaView", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(QColor(150, 50, 50), 1.2));
             p.setBrush(QColor(240, 220, 220));
             p.drawPolygon(Pts({{2, 6}, {14, 2}, {22, 10}, {16, 22}, {4, 18}}));
             p.setPen(QPen(Ink, 1));
             // Hatch lines at y 9, 12, 15 and 18 fill the middle of the outline.
             for (int y = 9; y < 19; y += 3)
                 p.drawLine(QPointF(8, y), QPointF(16, y));
         }},
        {"ClearSelection", "edit-clear",
         [](QPainter &p) {
             Area(p, QColor(150, 190, 240));
             Cross(p, {17, 17});
         }},
        {"CreateItem", nullptr,
         [](QPainter &p) {
             Area(p, QColor(200, 230, 200));
             Plus(p, {18, 18});
         }},
        {"CopyItems", "edit-copy",
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(3, 3, 12, 14));
             p.setBrush(QColor(210, 225, 250));
             p.drawRect(QRectF(9, 7, 12, 14));
         }},
        {"CopySample", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(QColor(250, 230, 120));
             p.drawRect(QRectF(3, 3, 12, 14));
             p.setBrush(QColor(210, 225, 250));
             p.drawRect(QRectF(9, 7, 12, 14));
         }},
        {"PasteItems", "edit-paste",
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(QColor(200, 160, 100));
             p.drawRoundedRect(QRectF(3, 4, 14, 17), 2, 2);
             p.setBrush(Qt::white);
             p.drawRect(QRectF(9, 9, 12, 13));
         }},
        {"CopyAndPaste", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(3, 3, 10, 12));
             p.drawRect(QRectF(11, 9, 10, 12));
             Pen(p, Blue, 1.6);
             p.drawLine(QPointF(9, 18), QPointF(5, 18));
             // The head at x 10 continues the line drawn from 9 back to 5 and points right,
             // towards the second sheet.
             ArrowHead(p, {10, 18}, 0, 4, Blue);
         }},
        {"DeleteItems", "edit-delete",
         [](QPainter &p) {
             Area(p, QColor(150, 190, 240));
             Cross(p, {12, 12});
         }},
        {"ShowSelection", nullptr,
         [](QPainter &p) {
             Pen(p, Ink, 1.2);
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawLine(QPointF(12, 1), QPointF(12, 23));
             p.drawLine(QPointF(1, 12), QPointF(23, 12));
             p.setBrush(Red);
             p.drawEllipse(QRectF(9, 9, 6, 6));
         }},
        {"CoordSystem", nullptr,
         [](QPainter &p) {
             Pen(p, Ink, 1.6);
             p.drawLine(QPointF(4, 20), QPointF(4, 4));
             p.drawLine(QPointF(4, 20), QPointF(20, 20));
             // In screen coordinates -π/2 points up, so the two heads end the y axis at the top
             // and the x axis at the right.
             ArrowHead(p, {4, 2}, -M_PI / 2, 5, Ink);
             ArrowHead(p, {22, 20}, 0, 5, Ink);
         }},
        // The point editor.
        {"AddPoint", nullptr,
         [](QPainter &p) {
             Vertices(p, Zigzag, -1);
             Plus(p, {18, 17});
         }},
        {"MovePoint", nullptr,
         [](QPainter &p) {
             Vertices(p, Zigzag, 2);
             // Zigzag's point 2 is (15,14), so the four-way cross is centred on the highlighted
             // vertex.
             FourWay(p, {15, 14}, 6);
         }},
        {"StereoMove", nullptr,
         [](QPainter &p) {
             // Point 1 of Zigzag, (9,7), is the highlighted one; the two red circles sit side by
             // side below it.
             Vertices(p, Zigzag, 1);
             Pen(p, Red, 1.4);
             p.drawEllipse(QRectF(13, 13, 5, 5));
             p.drawEllipse(QRectF(18, 13, 5, 5));
         }},
        {"ConnectPoint", nullptr,
         [](QPainter &p) {
             // The highlighted ends, (10,10) and (14,10), are the facing ends of the two pieces,
             // and the green line drawn next joins them.
             Vertices(p, Pts({{2, 20}, {10, 10}}), 1, Green);
             Vertices(p, Pts({{14, 10}, {22, 4}}), 0, Green);
             Pen(p, Green, 1.4);
             p.drawLine(QPointF(10, 10), QPointF(14, 10));
         }},
        {"DeletePoint", nullptr,
         [](QPainter &p) {
             Vertices(p, Zigzag, 2);
             // The cross sits just below the highlighted vertex (15,14).
             Cross(p, {15, 19});
         }},
        {"RotateEdge", nullptr,
         [](QPainter &p) {
             Vertices(p, Pts({{4, 18}, {18, 8}}), -1);
             TurnArrow(p, QRectF(11, 2, 11, 11), false, Red);
         }},
        {"MoveAll", nullptr,
         [](QPainter &p) {
             Area(p, QColor(200, 230, 200));
             FourWay(p, {12, 12}, 8);
         }},
        {"RotateAll", nullptr,
         [](QPainter &p) {
             Area(p, QColor(200, 230, 200));
             TurnArrow(p, QRectF(6, 6, 12, 12), true, Red);
         }},
        {"EdgeLen", nullptr,
         [](QPainter &p) {
             Vertices(p, Pts({{3, 16}, {21, 16}}), -1);
             Pen(p, Blue, 1.2);
             p.drawLine(QPointF(5, 9), QPointF(19, 9));
             ArrowHead(p, {3, 9}, M_PI, 4, Blue);
             ArrowHead(p, {21, 9}, 0, 4, Blue);
         }},
        {"EdgeAngle", nullptr,
         [](QPainter &p) {
             Vertices(p, Pts({{3, 20}, {20, 6}}), -1);
             Pen(p, Ink, 1);
             p.drawLine(QPointF(3, 20), QPointF(21, 20));
             Pen(p, Blue, 1.4);
             // The arc's box is centred on (3,20), the edge's start, with radius 10, and spans 0°
             // to 40°. This is close to the 39.5° the edge rises, 14 pixels over 17.
             p.drawArc(QRectF(-7, 10, 20, 20), 0, 40 * 16);
         }},
        {"Spline", nullptr,
         [](QPainter &p) {
             QPainterPath path({3, 19});
             // A single cubic with its control points on opposite sides gives an S-shaped curve
             // from (3,19) to (21,5).
             path.cubicTo(QPointF(6, 2), QPointF(18, 22), QPointF(21, 5));
             Pen(p, Blue, 2);
             p.drawPath(path);
         }},
        {"DropItems", nullptr,
         [](QPainter &p) {
             Pen(p, Ink, 2);
             p.drawLine(QPointF(2, 16), QPointF(9, 12));
             p.drawLine(QPointF(14, 10), QPointF(22, 6));
             Pen(p, Red, 1.4);
             p.drawLine(QPointF(9, 4), QPointF(14, 18));
         }},
        {"DropLine", nullptr,
         [](QPainter &p) {
             Vertices(p, Pts({{2, 16}, {12, 11}, {22, 6}}), 1);
             Cross(p, {12, 19}, Red);
         }},
        {"LinkItems", nullptr,
         [](QPainter &p) {
             Pen(p, Ink, 2);
             p.drawLine(QPointF(2, 16), QPointF(10, 12));
             Pen(p, Blue, 2);
             p.drawLine(QPointF(14, 10), QPointF(22, 6));
             Pen(p, Green, 1.6);
             p.drawLine(QPointF(10, 12), QPointF(14, 10));
             Plus(p, {12, 19});
         }},
        {"LinkManyLines", nullptr,
         [](QPainter &p) {
             Pen(p, Ink, 2);
             p.drawPolyline(Pts({{2, 18}, {8, 12}}));
             p.drawPolyline(Pts({{10, 11}, {15, 9}}));
             p.drawPolyline(Pts({{17, 8}, {22, 3}}));
             Plus(p, {17, 18});
         }},
        {"DisconnectPoint", nullptr,
         [](QPainter &p) {
             Vertices(p, Pts({{2, 20}, {9, 11}}), 1);
             Vertices(p, Pts({{15, 11}, {22, 4}}), 0);
             Cross(p, {12, 19});
         }},
        {"InvertDirection", nullptr,
         [](QPainter &p) {
             Pen(p, Blue, 1.8);
             p.drawLine(QPointF(4, 8), QPointF(18, 8));
             ArrowHead(p, {21, 8}, 0, 5, Blue);
             Pen(p, Red, 1.8);
             p.drawLine(QPointF(20, 16), QPointF(6, 16));
             ArrowHead(p, {3, 16}, M_PI, 5, Red);
         }},
        {"ArrangeAngles", nullptr,
         [](QPainter &p) {
             // The highlighted corner (4,6) gets a small square, the usual right-angle mark.
             Vertices(p, Pts({{4, 20}, {4, 6}, {20, 6}}), 1);
             Pen(p, Blue, 1.2);
             p.drawRect(QRectF(4, 6, 5, 5));
         }},
        {"MakePolygon", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1.2));
             p.setBrush(QColor(200, 230, 200));
             p.drawPolygon(Pts({{12, 2}, {22, 9}, {18, 21}, {6, 21}, {2, 9}}));
         }},
        {"Scale", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(QColor(200, 230, 200));
             p.drawRect(QRectF(2, 12, 9, 9));
             p.setBrush(Qt::NoBrush);
             p.setPen(QPen(Ink, 1, Qt::DashLine));
             p.drawRect(QRectF(2, 3, 18, 18));
             Pen(p, Blue, 1.6);
             p.drawLine(QPointF(9, 14), QPointF(17, 6));
             // -π/4 points up and to the right on screen, continuing the diagonal from the small
             // square towards the dashed outline's far corner.
             ArrowHead(p, {19, 4}, -M_PI / 4, 5, Blue);
         }},
        // The axis coordinates panel.
        {"ContourSelect", nullptr,
         [](QPainter &p) {
             Pen(p, Red, 2);
             p.drawPolyline(Pts({{2, 17}, {9, 10}, {16, 12}, {22, 5}}));
             Pointer(p, {13, 12});
         }},
        {"RefSelect", nullptr,
         [](QPainter &p) {
             Pen(p, Red, 2);
             p.drawLine(QPointF(2, 15), QPointF(22, 15));
             Pen(p, Ink, 1.4);
             p.drawLine(QPointF(12, 5), QPointF(12, 21));
             p.setPen(Qt::NoPen);
             p.setBrush(Ink);
             p.drawRect(QRectF(9.5, 2.5, 5, 5));
         }},
        {"DefineGrid", nullptr,
         [](QPainter &p) {
             Pen(p, QColor(120, 120, 120), 1);
             // Lines at 4, 12 and 20 in each direction.
             for (int i = 4; i <= 20; i += 8) {
                 p.drawLine(QPointF(i, 2), QPointF(i, 22));
                 p.drawLine(QPointF(2, i), QPointF(22, i));
             }
         }},
        {"RecentGrids", nullptr,
         [](QPainter &p) {
             Pen(p, QColor(120, 120, 120), 1);
             // Only 4 and 12, giving a smaller grid in the top-left, with a downward triangle
             // below it at the right.
             for (int i = 4; i <= 12; i += 8) {
                 p.drawLine(QPointF(i, 2), QPointF(i, 14));
                 p.drawLine(QPointF(2, i), QPointF(14, i));
             }
             p.setPen(Qt::NoPen);
             p.setBrush(Ink);
             p.drawPolygon(Pts({{13, 16}, {21, 16}, {17, 21}}));
         }},
        {"ArrangeY", nullptr,
         [](QPainter &p) {
             Pen(p, Red, 1.6);
             p.drawLine(QPointF(2, 20), QPointF(22, 20));
             Pen(p, Blue, 1.6);
             p.drawLine(QPointF(3, 12), QPointF(21, 12));
             for (double x : {5.0, 12.0, 19.0}) {
                 p.setPen(QPen(Ink, 1));
                 p.setBrush(Qt::white);
                 p.drawRect(QRectF(x - 2.5, 9.5, 5, 5));
             }
             ArrowHead(p, {12, 3}, -M_PI / 2, 5, Blue);
         }},
        {"ArrangeX", nullptr,
         [](QPainter &p) {
             Pen(p, Red, 1.6);
             p.drawLine(QPointF(2, 20), QPointF(22, 20));
             Pen(p, Blue, 1.6);
             p.drawLine(QPointF(12, 3), QPointF(12, 17));
             for (double y : {5.0, 11.0, 17.0}) {
                 p.setPen(QPen(Ink, 1));
                 p.setBrush(Qt::white);
                 p.drawRect(QRectF(9.5, y - 2.5, 5, 5));
             }
             ArrowHead(p, {22, 11}, 0, 5, Blue);
         }},
        {"ScaleX", nullptr,
         [](QPainter &p) {
             Pen(p, Red, 1.6);
             p.drawLine(QPointF(2, 20), QPointF(22, 20));
             Pen(p, Blue, 1.8);
             p.drawLine(QPointF(5, 10), QPointF(19, 10));
             ArrowHead(p, {2, 10}, M_PI, 5, Blue);
             ArrowHead(p, {22, 10}, 0, 5, Blue);
         }},
        {"ScaleY", nullptr,
         [](QPainter &p) {
             Pen(p, Red, 1.6);
             p.drawLine(QPointF(2, 12), QPointF(22, 12));
             Pen(p, Blue, 1.8);
             p.drawLine(QPointF(12, 5), QPointF(12, 19));
             ArrowHead(p, {12, 2}, -M_PI / 2, 5, Blue);
             ArrowHead(p, {12, 22}, M_PI / 2, 5, Blue);
         }},
        // Dialog buttons.
        {"Ok", nullptr,
         [](QPainter &p) {
             Pen(p, Green, 3);
             p.drawPolyline(Pts({{4, 12}, {10, 18}, {20, 5}}));
         }},
        {"Cancel", nullptr,
         [](QPainter &p) {
             Cross(p, {12, 12});
         }},
        // The two-point street transform.
        {"DefPoints", nullptr,
         [](QPainter &p) {
             Pen(p, Ink, 1.2);
             p.drawLine(QPointF(5, 17), QPointF(19, 7));
             // Each of the line's two ends gets a red box and a cross hair reaching 6 pixels out.
             for (const QPointF c : {QPointF(5, 17), QPointF(19, 7)}) {
                 p.setPen(QPen(Red, 1.2));
                 p.setBrush(Qt::NoBrush);
                 p.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
                 p.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
                 p.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
             }
         }},
        {"MovPoints", nullptr,
         [](QPainter &p) {
             Pen(p, Ink, 1.2);
             p.drawLine(QPointF(4, 18), QPointF(12, 10));
             p.setPen(QPen(Ink, 1));
             p.setBrush(Red);
             p.drawRect(QRectF(1.5, 15.5, 5, 5));
             FourWay(p, {15, 8}, 6);
         }},
        {"ShowParams", nullptr,
         [](QPainter &p) {
             p.setPen(QPen(Ink, 1));
             p.setBrush(QColor(250, 250, 210));
             p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
             Pen(p, Blue, 2.4);
             p.drawLine(QPointF(12, 10), QPointF(12, 17));
             p.setPen(Qt::NoPen);
             p.setBrush(Blue);
             // The dot above the bar forms a letter i.
             p.drawEllipse(QRectF(10.5, 5, 3, 3));
         }},
    };
    return table;
}

// Item type pictures: how each type is drawn in 16 x 16.
enum class TItemShape { Area, Line, Dashed, Double, Point, Square, Sign, Text, Raster, Measure, Frame };

struct TItemPicture {
    TItemShape Shape;
    QRgb Colour;
};

// Indexed by item type code, from 0 to ItemTypeCount-1. A table with more rows than that fails to
// compile; a missing row would be zero-filled, giving an Area shape with colour 0.
const std::array<TItemPicture, ItemTypeCount> &ItemPictures() {
    static const std::array<TItemPicture, ItemTypeCount> table = {{
        {TItemShape::Raster, qRgb(170, 170, 170)}, // 0 sub-layer
        {TItemShape::Area, qRgb(170, 220, 150)},   // 1 dividing strip
        {TItemShape::Area, qRgb(150, 150, 150)},   // 2 road way
        {TItemShape::Area, qRgb(230, 200, 150)},   // 3 sidewalk
        {TItemShape::Area, qRgb(90, 180, 80)},     // 4 lawn
        {TItemShape::Area, qRgb(200, 170, 120)},   // 5 shoulder
        {TItemShape::Area, qRgb(200, 120, 100)},   // 6 house
        {TItemShape::Area, qRgb(230, 160, 230)},   // 7 design figure
        {TItemShape::Line, qRgb(60, 60, 60)},      // 8 curb
        {TItemShape::Double, qRgb(120, 90, 60)},   // 9 fence
        {TItemShape::Dashed, qRgb(40, 40, 40)},    // 10 line marking
        {TItemShape::Sign, qRgb(255, 255, 255)},   // 11 marking symbols
        {TItemShape::Area, qRgb(245, 245, 245)},   // 12 island marking
        {TItemShape::Dashed, qRgb(240, 170, 0)},   // 13 stop marking
        {TItemShape::Frame, qRgb(40, 40, 40)},     // 14 zebra
        {TItemShape::Text, qRgb(40, 40, 40)},      // 15 road text
        {TItemShape::Sign, qRgb(40, 40, 40)},      // 16 painted sign
        {TItemShape::Raster, qRgb(100, 160, 230)}, // 17 picture
        {TItemShape::Double, qRgb(200, 60, 60)},   // 18 tram line
        {TItemShape::Line, qRgb(200, 60, 200)},    // 19 design line
        {TItemShape::Square, qRgb(200, 60, 200)},  // 20 design block
        {TItemShape::Text, qRgb(30, 90, 200)},     // 21 text label
        {TItemShape::Sign, qRgb(220, 30, 30)},     // 22 road sign
        {TItemShape::Sign, qRgb(30, 90, 200)},     // 23 road sign 2
        {TItemShape::Square, qRgb(250, 250, 250)}, // 24 kilometre sign
        {TItemShape::Point, qRgb(30, 160, 30)},    // 25 reference points
        {TItemShape::Measure, qRgb(30, 90, 200)},  // 26 curve
        {TItemShape::Point, qRgb(120, 120, 120)},  // 27 manhole
        {TItemShape::Square, qRgb(120, 120, 120)}, // 28 grating
        {TItemShape::Point, qRgb(240, 180, 0)},    // 29 traffic light
        {TItemShape::Measure, qRgb(40, 40, 40)},   // 30 dimension line
        {TItemShape::Frame, qRgb(240, 170, 0)},    // 31 label place
        {TItemShape::Frame, qRgb(30, 90, 200)},    // 32 stop
        {TItemShape::Point, qRgb(150, 90, 40)},    // 33 core
        {TItemShape::Frame, qRgb(220, 30, 30)},    // 34 calculation area
        {TItemShape::Dashed, qRgb(220, 30, 30)},   // 35 axis
        {TItemShape::Frame, qRgb(60, 60, 60)},     // 36 plan sheet
        {TItemShape::Line, qRgb(230, 100, 0)},     // 37 linear defect
        {TItemShape::Area, qRgb(240, 140, 60)},    // 38 area defect
        {TItemShape::Measure, qRgb(150, 30, 150)}, // 39 radius measure
        {TItemShape::Measure, qRgb(30, 150, 150)}, // 40 slope measure
    }};
    return table;
}

// Draws one item type's shape in its table colour. The code is not range-checked here; the
// constructor calls this only for 0 to ItemTypeCount-1. Picture runs the lambda before returning,
// so its captured references still refer to live objects.
QPixmap ItemPicture(int code) {
    const TItemPicture &pic = ItemPictures()[static_cast<std::size_t>(code)];
    const QColor c = QColor::fromRgb(pic.Colour);
    return Picture(16, [&](QPainter &p) {
        const QPen outline(QColor(50, 50, 50), 1);
        switch (pic.Shape) {
        case TItemShape::Area:
            p.setPen(outline);
            p.setBrush(c);
            p.drawPolygon(Pts({{1.5, 12}, {3, 3}, {10, 1.5}, {14.5, 7}, {9, 14.5}}));
            break;
        case TItemShape::Line:
            Pen(p, c, 2.2);
            p.drawPolyline(Pts({{1, 13}, {6, 5}, {10, 10}, {15, 3}}));
            break;
        case TItemShape::Dashed:
            // FlatCap ends each dash at its own length, without the round caps Pen would add.
            p.setPen(QPen(c, 2, Qt::DashLine, Qt::FlatCap));
            p.drawLine(QPointF(1, 14), QPointF(15, 2));
            break;
        case TItemShape::Double:
            Pen(p, c, 1.4);
            p.drawLine(QPointF(1, 11), QPointF(15, 3));
            p.drawLine(QPointF(1, 14), QPointF(15, 6));
            // Four cross ticks between the two rails, 3.5 pixels apart in x and 2 pixels apart in
            // y, which matches the rails' slope of 8 over 14.
            for (int i = 0; i < 4; ++i)
                p.drawLine(QPointF(3 + i * 3.5, 10 - i * 2), QPointF(3 + i * 3.5, 13 - i * 2));
            break;
        case TItemShape::Point:
            p.setPen(outline);
            p.setBrush(c);
            p.drawEllipse(QRectF(3, 3, 10, 10));
            break;
        case TItemShape::Square:
            p.setPen(outline);
            p.setBrush(c);
            p.drawRect(QRectF(3, 3, 10, 10));
            break;
        case TItemShape::Sign:
            // A white sign would vanish on its white fill, so a white entry draws its ring in dark
            // grey instead.
            p.setPen(QPen(c == QColor(Qt::white) ? QColor(50, 50, 50) : c, 2));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(2, 2, 12, 12));
            break;
        case TItemShape::Text: {
            // The font change applies to this painter only: 13 pixels and bold, so the letter
            // fills most of the 16-pixel box.
            QFont f = p.font();
            f.setPixelSize(13);
            f.setBold(true);
            p.setFont(f);
            p.setPen(c);
            p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
            break;
        }
        case TItemShape::Raster:
            p.setPen(outline);
            p.setBrush(c);
            p.drawRect(QRectF(1.5, 2.5, 13, 11));
            p.setBrush(QColor(90, 160, 80));
            p.drawPolygon(Pts({{2, 13}, {6, 7}, {9, 11}, {11, 9}, {14, 13}}));
            break;
        case TItemShape::Measure:
            Pen(p, c, 1.4);
            // A line with a short tick across each end.
            p.drawLine(QPointF(2, 12), QPointF(14, 4));
            p.drawLine(QPointF(1, 10), QPointF(3, 14));
            p.drawLine(QPointF(13, 2), QPointF(15, 6));
            break;
        case TItemShape::Frame:
            p.setPen(QPen(c, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(2, 3, 12, 10));
            // Item 14 also gets vertical bars inside its frame at x 4, 7, 10 and 13.
            if (code == 14)
                for (int x = 4; x < 14; x += 3)
                    p.fillRect(QRectF(x, 4, 1.5, 8), c);
            break;
        }
    });
}

} // namespace

QPixmap TImageList::Image(int index) const {
    // An out-of-range index, including the -1 that ActionImageIndex returns for an unknown name,
    // gives a null pixmap rather than failing.
    if (index < 0 || index >= Count())
        return {};
    return images_[static_cast<std::size_t>(index)];
}

QIcon TImageList::Icon(int index) const {
    const QPixmap pm = Image(index);
    // A null pixmap becomes an empty QIcon, so callers can test isNull() on the result.
    return pm.isNull() ? QIcon() : QIcon(pm);
}

TImageDataModule::TImageDataModule(QObject *parent) : TQk2RootDatamodule(parent) {
    setObjectName(QStringLiteral("ImageDataModule"));
    // Pictures are added in table order, so index i of Img24x24 is row i of ActionPictures.
    for (const TActionPicture &pic : ActionPictures())
        Img24x24.Add(Picture(24, pic.Draw));
    for (int code = 0; code < ItemTypeCount; ++code)
        ItemsImageList.Add(ItemPicture(code));
    // The info line that edits its value on a click: a small pencil.
    InfoImageList.Add(Picture(16, [](QPainter &p) {
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(250, 200, 60));
        p.drawPolygon(Pts({{3, 11}, {11, 3}, {13, 5}, {5, 13}}));
        p.setBrush(Ink);
        p.drawPolygon(Pts({{3, 11}, {5, 13}, {2, 14}}));
    }));
    // Only the first module made becomes the instance. Later modules fill their own lists, but
    // ImageData keeps returning the first one while it lives.
    if (!Instance())
        Instance() = this;
}

const std::vector<QString> &TImageDataModule::ActionImageNames() {
    // Built once from the same table in the same order, so a position here is an index into
    // Img24x24.
    static const std::vector<QString> names = [] {
        std::vector<QString> v;
        for (const TActionPicture &pic : ActionPictures())
            v.push_back(QString::fromLatin1(pic.Name));
        return v;
    }();
    return names;
}

int TImageDataModule::ActionImageIndex(const QString &actionName) {
    const auto &names = ActionImageNames();
    // A linear search with exact, case-sensitive comparison; returns -1 when no row has the name.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == actionName)
            return static_cast<int>(i);
    return -1;
}

QIcon TImageDataModule::ActionIcon(const QString &actionName, const QString &fallbackText) const {
    const int index = ActionImageIndex(actionName);
    // An unknown name gets a badge of its first letters, taken from fallbackText or, when that is
    // empty, from the name itself. For example, the fallback "Undo step" gives "Und".
    if (index < 0)
        return QIcon(TextBadge(fallbackText.isEmpty() ? actionName : fallbackText));
    const QIcon ours = Img24x24.Icon(index);
    const char *theme = ActionPictures()[static_cast<std::size_t>(index)].Theme;
    // fromTheme returns the theme's icon when the desktop theme has one under that name, and the
    // drawn picture otherwise.
    return theme != nullptr ? QIcon::fromTheme(QString::fromLatin1(theme), ours) : ours;
}

QPixmap TImageDataModule::TextBadge(const QString &text) {
    // simplified() trims the text and collapses inner white space before up to three characters
    // are taken. For example, "  a  b " becomes "a b", three characters, which gets the 8-pixel
    // font; two letters or fewer get the 10-pixel one.
    const QString letters = text.simplified().left(3);
    return Picture(24, [&](QPainter &p) {
        p.setPen(QPen(QColor(60, 90, 140), 1));
        p.setBrush(QColor(225, 235, 250));
        p.drawRoundedRect(QRectF(1.5, 3.5, 21, 17), 3, 3);
        QFont f = p.font();
        f.setPixelSize(letters.size() > 2 ? 8 : 10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(30, 50, 100));
        p.drawText(QRectF(1, 3, 22, 18), Qt::AlignCenter, letters);
    });
}

TImageDataModule &ImageData() {
    if (!Instance())
        Instance() = new TImageDataModule(QCoreApplication::instance());
    return *Instance();
}
