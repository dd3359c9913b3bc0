/*
 * Builds a street's passport report as a four-column table and writes it to a text file in a
 * folder the user names. MakeReport first adds header rows from the street's name, start and
 * finish and its stored passport options. It then walks FigureRows in order, adding area sums,
 * per-category area sums, dense lengths or item counts for each type's list. RunPasspReport finds
 * or asks for the output folder, makes and saves the report, and then shows the table in a report
 * window whether or not saving succeeded.
 */
#include "exchange/PasspObject.h"

#include "engine/Cp1251Qt.h"
#include "engine/Directory.h"
#include "engine/NumText.h"
#include "engine/StreetError.h"
#include "exchange/MiscValuesForm.h"
#include "model/ItemList.h"
#include "model/PolygonItem.h"
#include "model/StreetStructure.h"
#include "objects/CalcAreaItem.h"
#include "objects/RoadWay.h"
#include "objects/Trotuar.h"
#include "shell/MainForm.h"
#include "shell/StreetTableForm.h"
#include "shell/UserPrompts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// What each figure counts and how it is written: one table of rows, in report order.
enum class TFigure { Area, CategoryAreas, Length, Count };
// One report row: the section it is filed under, how it is figured, the item type whose list it
// reads and the unit written beside the value.
struct TFigureRow {
    const char *Section;
    TFigure Figure;
    int Type;
    const char *Unit;
};
// Rows are written in this order, and each row reads the whole list of its type again.
constexpr TFigureRow FigureRows[] = {
    {"Площади", TFigure::Area, RazdPolTypeCode, "кв.м."},
    {"Площади", TFigure::Area, RoadWayTypeCode, "кв.м."},
    {"Площади", TFigure::Area, TrotuarTypeCode, "кв.м."},
    {"Площади", TFigure::Area, GazonTypeCode, "кв.м."},
    {"Площади", TFigure::Area, ObochTypeCode, "кв.м."},
    {"Площади", TFigure::CategoryAreas, RoadWayTypeCode, "кв.м."},
    {"Площади", TFigure::CategoryAreas, TrotuarTypeCode, "кв.м."},
    {"Длины", TFigure::Length, BortTypeCode, "м"},
    {"Длины", TFigure::Length, RoadWallTypeCode, "м"},
    {"Длины", TFigure::Length, TramWayTypeCode, "м"},
    {"Количество", TFigure::Count, KolodTypeCode, "шт."},
    {"Количество", TFigure::Count, ReshetTypeCode, "шт."},
    {"Количество", TFigure::Count, StopTypeCode, "шт."},
    {"Количество", TFigure::Count, ZnakTypeCode, "шт."},
    {"Количество", TFigure::Count, SvetoforTypeCode, "шт."},
};

// The passport header's labels, in the order of the window's edits.
constexpr const char *HeaderLabels[] = {"Название",  "Начало",          "Конец",       "Код ГИВЦ",
                                        "Код БТИ",   "Категория по ВН", "Группа ГОСТ", "Категория по уборке",
                                        "Номер пасп"};

// A running area total; Unknown becomes true once any added polygon says its area is not reliable,
// and it stays true. Both values go to CalcFigureText.
struct TSum {
    double Value = 0;
    bool Unknown = false;
    void Add(TPolygonItem &p) {
        Value += p.Area();
        Unknown = Unknown || !p.AreaReliable();
    }
};

// Only roadway and sidewalk items carry a passport category; any other item gets the empty
// category, which the report writes as "без категории".
Cp1251String PasspCategory(const TAbstractItem &item) {
    if (const auto *w = dynamic_cast<const TRoadWayItem *>(&item))
        return w->PasspCategory();
    if (const auto *t = dynamic_cast<const TTrotuarItem *>(&item))
        return t->PasspCategory();
    return {};
}

} // namespace

TPasspObject::TPasspObject(TStreetStructure &street) : Street_(street) {}

void TPasspObject::MakeReport() {
    Lines = TReportTable::WithHeader({Cp("Раздел"), Cp("Показатель"), Cp("Значение"), Cp("Ед. изм.")});
    const Cp1251String passport = Cp("Паспорт");
    const Cp1251String header[] = {Street_.Name(), Street_.Start(), Street_.Finish()};
    // The first three labels go with the street's name, start and finish. The rest pair by index
    // with PasspOptionNames, so that list must stay in the same order and hold at most six names,
    // the number of labels left.
    for (int i = 0; i < 3; ++i)
        Lines.AddRow({passport, Cp(HeaderLabels[i]), header[i], {}});
    for (std::size_t i = 0; i < PasspOptionNames().size(); ++i)
        Lines.AddRow({passport,
                      Cp(HeaderLabels[3 + i]),
                      Street_.GetStrOption(Cp1251String(PasspOptionNames()[i])),
                      {}});

    for (const TFigureRow &row : FigureRows) {
        const Cp1251String section = Cp(row.Section), unit = Cp(row.Unit);
        const Cp1251String &name = ItemTypeDisplayName(row.Type);
        // The list is fetched by type code; the Area and CategoryAreas figures skip items that are
        // not polygons.
        TItemList &list = Street_.Lists(row.Type);
        switch (row.Figure) {
        case TFigure::Area: {
            TSum sum;
            for (const auto &item : list)
                if (auto *p = dynamic_cast<TPolygonItem *>(item.get()))
                    sum.Add(*p);
            Lines.AddRow({section, name, CalcFigureText(sum.Value, sum.Unknown, 0, 2), unit});
            break;
        }
        case TFigure::CategoryAreas: {
            // Categories equal but for letter case are one; the spelling met first names it.
            std::vector<std::pair<Cp1251String, TSum>> sums;
            for (const auto &item : list) {
                auto *p = dynamic_cast<TPolygonItem *>(item.get());
                if (!p)
                    continue;
                // The category is read from the item itself, so roadway and sidewalk lists supply
                // their own categories.
                const Cp1251String category = PasspCategory(*item);
                auto it = std::find_if(sums.begin(), sums.end(),
                                       [&](const auto &s) { return SameText(s.first, category); });
                // New categories are appended, so before sorting the sums stand in the order their
                // categories first appear.
                if (it == sums.end())
                    it = sums.insert(sums.end(), {category, TSum{}});
                it->second.Add(*p);
            }
            // Because the sort is stable, categories that CompareText ranks equal keep their
            // first-appearance order.
            std::stable_sort(sums.begin(), sums.end(),
                             [](const auto &a, const auto &b) { return CompareText(a.first, b.first) < 0; });
            for (const auto &[category, sum] : sums)
                Lines.AddRow({section, name + Cp(": ") + (category.Empty() ? Cp("без категории") : category),
                              CalcFigureText(sum.Value, sum.Unknown, 0, 2), unit});
            break;
        }
        case TFigure::Length: {
            double length = 0;
            for (const auto &item : list)
                length += item->Points.DenseLength();
            Lines.AddRow({section, name, Cp1251String(FormatFixed(length, 2)), unit});
            break;
        }
        case TFigure::Count:
            // The count is the list's size, with no filtering by kind.
            Lines.AddRow({section, name, Cp1251String(IntToStr(list.Count())), unit});
            break;
        }
    }
}

std::filesystem::path TPasspObject::ReportFileName() const {
    const std::string file = Street_.FileName();
    // A street with no file name writes "Улица.txt" in the folder.
    if (file.empty())
        return Folder_ / std::filesystem::path(u8"Улица.txt");
    // Only the file name of the street's path is kept, so the report always lands in Folder_. For
    // example, a street at "plans/a.zrv" writes "<Folder_>/a.txt".
    return Folder_ / std::filesystem::path(file).filename().replace_extension(".txt");
}

void TPasspObject::SaveReport() const {
    Lines.SaveToFile(ReportFileName().string());
}

void RunPasspReport(TStreetStructure &street) {
    const Cp1251String dirName = PasspOutputDirName();
    std::filesystem::path folder = GetNamedDirectory(dirName);
    std::error_code ec;
    // The error_code overload does not throw: a missing or unreadable path simply counts as no
    // folder.
    if (!std::filesystem::is_directory(folder, ec)) {
        SelectNamedDirectory(dirName, folder);
        // The folder is checked again after the user has been asked, because the choice may still
        // not be a usable directory.
        if (!std::filesystem::is_directory(folder, ec)) {
            UserPrompts().ShowMessage(TPromptKind::Error,
                                      QStringLiteral("Недоступен каталог для вывода данных паспорта"));
            return;
        }
    }
    TPasspObject report(street);
    // The report is made before the folder is set; only ReportFileName and SaveReport use Folder_.
    report.MakeReport();
    report.SetFolder(folder);
    QString failure;
    // A failed write is held back, so the report window appears first and the error message
    // follows it.
    try {
        report.SaveReport();
    } catch (const std::exception &e) {
        failure =
            QStringLiteral("Отчет о данных паспорта не записан в файл \"%1\": %2")
                .arg(QString::fromStdString(report.ReportFileName().string()), QString::fromUtf8(e.what()));
    }
    TStreetTableForm::ShowStreetTable(QStringLiteral("Отчет о данных паспорта"), report.Lines, street,
                                      MainForm());
    if (!failure.isEmpty())
        UserPrompts().ShowMessage(TPromptKind::Error, failure);
}
