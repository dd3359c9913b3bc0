/*
 * Builds the text of the street summary and shows it in a modal dialog. CategoryAreas groups the
 * polygon items of one type code by passport category, and AddCategoryLines turns those groups
 * into indented lines followed by a total. StreetSummaryLines puts together the road way, sidewalk
 * and lawn sections. The dialog fills its memo once, in the constructor, and restores its
 * placement and last open tab from the registry. In done it stores both back before closing. A
 * registry read or write that throws is swallowed, so it never stops the dialog.
 */
#include "editors/StreetInfoForm.h"

#include "engine/Cp1251Qt.h"
#include "engine/NumText.h"
#include "engine/Reg_Shell.h"
#include "model/ItemList.h"
#include "model/ItemTypeCodes.h"
#include "model/PolygonItem.h"
#include "model/StreetStructure.h"
#include "objects/RoadWay.h"
#include "objects/Trotuar.h"
#include "shell/FormPlacement.h"

#include "ui_StreetInfoForm.h"

#include <QFont>
#include <QTabWidget>
#include <algorithm>

namespace {

// Value name in the registry section named after the form's object name; it holds the object name
// of the tab that was open last.
const Cp1251String ActivePageValue("ActivePage");

// Only road way and sidewalk items carry a passport category; any other item gives an empty
// string, which CategoryAreas files under the unassigned name.
Cp1251String PassportCategory(TAbstractItem &item) {
    if (const auto *road = dynamic_cast<const TRoadWayItem *>(&item))
        return road->PasspCategory();
    if (const auto *walk = dynamic_cast<const TTrotuarItem *>(&item))
        return walk->PasspCategory();
    return Cp1251String();
}

// "%5.1f" of a sum, "?" after it when a part of it is not to be trusted.
QString SumText(double sum, bool reliable, int decimals = 1) {
    const QString text = QString::fromStdString(FormatFixed(sum, decimals, 5));
    return reliable ? text : text + QLatin1Char('?');
}

void AddCategoryLines(TStreetStructure &street, int typeCode, QStringList &lines) {
    double total = 0;
    bool reliable = true;
    for (const TCategoryArea &c : CategoryAreas(street, typeCode)) {
        // The category is shown exactly as typed: it is text, never a format.
        lines << QStringLiteral("     ") + ToQString(c.Category) + QStringLiteral("   ") +
                     SumText(c.Area, c.Reliable);
        total += c.Area;
        // The total is reliable only when every category sum is: sums 10.0 and 5.5?, with the
        // second unreliable, give the total "15.5?".
        reliable = reliable && c.Reliable;
    }
    lines << QStringLiteral("     Итого   ") + SumText(total, reliable);
}

} // namespace

// Items that are not polygons are skipped. The linear search keeps categories in the order they
// are first met, so the page lists them in item order.
std::vector<TCategoryArea> CategoryAreas(TStreetStructure &street, int typeCode) {
    static const Cp1251String unassigned = Cp("Не назначена");
    std::vector<TCategoryArea> out;
    for (const auto &item : street.Lists(typeCode)) {
        auto *polygon = dynamic_cast<TPolygonItem *>(item.get());
        if (polygon == nullptr)
            continue;
        Cp1251String category = PassportCategory(*polygon);
        // An empty category is renamed so that road way and sidewalk items without one merge into
        // a single line.
        if (category.Empty())
            category = unassigned;
        auto at = std::find_if(out.begin(), out.end(),
                               [&](const TCategoryArea &c) { return c.Category == category; });
        if (at == out.end())
            at = out.insert(out.end(), TCategoryArea{category, 0, true});
        at->Area += polygon->Area();
        // Polygons of category "1" with 100 reliable and 20 unreliable give one entry of 120,
        // marked unreliable.
        at->Reliable = at->Reliable && polygon->AreaReliable();
    }
    return out;
}

QStringList StreetSummaryLines(TStreetStructure &street) {
    QStringList lines{QStringLiteral("Площади по категориям."), QStringLiteral("   Проезжая часть:")};
    AddCategoryLines(street, RoadWayTypeCode, lines);
    lines << QString() << QStringLiteral("   Тротуары:");
    AddCategoryLines(street, TrotuarTypeCode, lines);
    // Lawns are not split by category and are printed with two decimals instead of one.
    double lawns = 0;
    bool reliable = true;
    for (const auto &item : street.Lists(GazonTypeCode))
        if (auto *polygon = dynamic_cast<TPolygonItem *>(item.get())) {
            lawns += polygon->Area();
            reliable = reliable && polygon->AreaReliable();
        }
    lines << QStringLiteral("Площадь газонов  ") + SumText(lawns, reliable, 2);
    return lines;
}

TStreetInfoForm::TStreetInfoForm(TStreetStructure &street, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::StreetInfoForm>()) {
    ui_->setupUi(this);
    // The registry read below uses the object name as its section, so the name is set before it.
    setObjectName(QStringLiteral("StreetInfoForm"));
    // "Courier New" resolves through fontconfig (Liberation Mono where it is not installed).
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(12);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    RestoreWidgetPos(this, true);
    Cp1251String page;
    // If the read throws, the page stays empty, no tab's object name matches it, and the tab
    // chosen in the form's layout stays current.
    try {
        page = RegReadString(Cp1251String(objectName().toStdString()), ActivePageValue);
    } catch (const std::exception &) {
        page = Cp1251String();
    }
    // Tabs are matched by object name; if two tabs shared a name, the later one would win.
    for (int i = 0; i < ui_->PageControl->count(); ++i)
        if (ui_->PageControl->widget(i)->objectName() == ToQString(page))
            ui_->PageControl->setCurrentIndex(i);
    ui_->CommonInfoMemo->setPlainText(StreetSummaryLines(street).join(QLatin1Char('\n')));
}

TStreetInfoForm::~TStreetInfoForm() = default;

void TStreetInfoForm::done(int result) {
    // Placement and tab are saved whether the dialog ends by Ok, Cancel or closing.
    SaveWidgetPos(this, true);
    try {
        RegWriteString(Cp1251String(objectName().toStdString()), ActivePageValue,
                       FromQString(ui_->PageControl->currentWidget()->objectName()));
    } catch (const std::exception &) {
        // A page that cannot be remembered opens as the first next time.
    }
    QDialog::done(result);
}

void TStreetInfoForm::Execute(TStreetStructure &street, QWidget *parent) {
    TStreetInfoForm form(street, parent);
    form.exec();
}
