/*
 * Sets up the context modules for design blocks, cores and design figures. Each module builds its
 * info lines from LineSpecs and its actions from rows, and gives a report spec. The constructors
 * index the LineSpecs result by position, so the order of the lines there must match the slots
 * they are stored in. The block module adds a right-button pick mode that sets the guide of every
 * selected block. Its ChooseBlock puts a library name on the focused block and may copy it to the
 * other selected blocks. The core lines edit one selected core without asking; the figure lines
 * edit fill colour and style and ask about the rest after Ok.
 */
#include "editors/DesignEditors.h"

#include "editors/KolodEditors.h"
#include "editors/TextEditors.h"
#include "engine/Cp1251Qt.h"
#include "model/AxisSpan.h"
#include "model/ItemTypeCodes.h"
#include "model/PolygonItem.h"
#include "model/StreetStructure.h"
#include "objects/DesignBlock.h"
#include "objects/DesignFigure.h"
#include "objects/Kern.h"
#include "shell/UserPrompts.h"

#include <cmath>

namespace {

const QString EditorCategory = QStringLiteral("Редактор");
const QString BlockCategory = QStringLiteral("Оформительский блок");
const QString KernCategory = QStringLiteral("Керн");
const QString FigureCategory = QStringLiteral("Оформительская фигура");
// The apply question of the block name prompt and of the figure style line.
const QString SpacedQuestion = QStringLiteral("Установить для остальных выбранных ? ");

// A design block proper (a core is one by class, never by type).
bool IsBlock(const TAbstractItem &i) {
    return i.GetTypeCode() == DesignBlockTypeCode && IsA<TDesignBlockItem>(i);
}

// An empty selection gives false. Every item must be a block proper, so a single core turns the
// block actions off.
bool AllBlocks() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    return !s.empty() && std::all_of(s.begin(), s.end(), [](TAbstractItem *i) { return IsBlock(*i); });
}

std::vector<TDesignBlockItem *> SelectedBlocks() {
    // Items that are not blocks are left out. The static_cast relies on IsBlock having checked the
    // class.
    std::vector<TDesignBlockItem *> out;
    for (TAbstractItem *i : EditorSelection())
        if (IsBlock(*i))
            out.push_back(static_cast<TDesignBlockItem *>(i));
    return out;
}

QStringList NamesOf(const std::vector<Cp1251String> &names) {
    QStringList out;
    for (const Cp1251String &n : names)
        out << ToQString(n);
    return out;
}

Cp1251String Fixed1(double v) {
    return Cp1251String(FormatFixed(v, 1, 5));
}

} // namespace

// ---- Design blocks

TDsnBlockEditorModule::TDsnBlockEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("DsnBlockEditorModule"));
    // specs[0] is the name line and specs[1] the colour line, in the order LineSpecs returns them.
    const std::vector<TItemLineSpec> specs = LineSpecs();
    MakeInfoFromRow(this, InfoRowOf(specs[0], &BlockNameInfo));
    MakeInfoFromRow(this, InfoRowOf(specs[1], &BlockColorInfo));
    TItemTypeSet guides;
    // Only design lines, arc coordinate items and axes can be picked as a block's guide.
    for (int code : {DesignLineTypeCode, ArcCoordsTypeCode, AxisTypeCode})
        guides.Include(code);
    SelectAxisMode = new TPickMode(this, "SelectAxisMode", ReferAxisCursor, guides, false);
    SelectAxisMode->PickButton = Qt::RightButton;
    SelectAxisMode->StaysCurrent = true;
    SelectAxisMode->VisibleOnly = true;
    // The picked item becomes the guide of every selected block, not just the focused one, and
    // each block is marked changed.
    SelectAxisMode->Picked = [](TAbstractItem *found) {
        for (TDesignBlockItem *b : SelectedBlocks()) {
            b->SetAxis(found);
            b->Points.SetChanged(true);
        }
    };
    const TActionRow rows[] = {
        {.Name = "BlockName",
         .Hint = QStringLiteral("Выбор картинки"),
         .Key = QKeySequence(Qt::Key_E),
         .Image = "BlockName",
         .Enabled = &AllBlocks,
         .Execute = [] { ChooseBlock(); },
         .Slot = &BlockName},
        {.Name = "SelectAxis",
         .Hint = QStringLiteral("Выбор направляющего контура"),
         .Key = QKeySequence(Qt::Key_O),
         .Image = "SelectAxis",
         .Enabled = &AllBlocks,
         // The guides stay until a pick replaces them.
         .Execute = [this] { SelectAxisMode->Enter(); },
         .Slot = &SelectAxis},
        {.Name = "RepTable",
         .Image = "Report",
         .Enabled = &AllBlocks,
         .Execute = [] { ShowItemReport(ReportSpec()); },
         .Slot = &RepTable},
    };
    MakeActionsFromRows(this, EditorCategory, rows);
}

TDsnBlockEditorModule::~TDsnBlockEditorModule() = default;

bool TDsnBlockEditorModule::CheckContext(const IContextSelection &selection) {
    // The module comes into play by the focused item alone; its actions then check the whole
    // selection through AllBlocks.
    return FocusedIsA<TDesignBlockItem>(selection);
}

std::vector<TItemLineSpec> TDsnBlockEditorModule::LineSpecs() {
    using T = TDesignBlockItem;
    TItemLineSpec name = ItemLine<T>("BlockNameInfo", BlockCategory, QStringLiteral("Картинка"),
                                     Field(&T::BlockName, &T::SetBlockName));
    // Cores share the block type code, so OfClass keeps these lines to blocks proper.
    name.OfClass = &IsBlock;
    name.OnClick = [] { ChooseBlock(); };
    TItemLineSpec colour = ColourLine<T>("BlockColorInfo", BlockCategory, QStringLiteral("Цвет"),
                                         Field(&T::Color, &T::SetColor));
    colour.OfClass = &IsBlock;
    return {name, colour};
}

void TDsnBlockEditorModule::ChooseBlock() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    // Only the first selected item is edited, and only if it is a block with a block library;
    // otherwise nothing happens.
    auto *focused = s.empty() || !IsBlock(*s.front()) ? nullptr : static_cast<TDesignBlockItem *>(s.front());
    TDsnBlockDefList *library = focused != nullptr ? focused->GetBlockDefs() : nullptr;
    if (library == nullptr)
        return;
    const QStringList names = NamesOf(library->GetNames());
    // indexOf gives -1 when the current name is not in the library. The prompt reports its choice
    // back through index, which is checked again before use.
    int index = int(names.indexOf(ToQString(focused->BlockName())));
    Cp1251String chosen;
    if (!UserPrompts().SelectString(EditorPopupPosition(), QStringLiteral("Наименование блока"), names,
                                    index) ||
        index < 0 || index >= names.size() || !UserTextToCp1251(names[index], chosen))
        return;
    // The focused block changes and the view refreshes before the question, so the new picture
    // shows while the user answers.
    focused->SetBlockName(chosen);
    focused->Points.SetChanged(true);
    EditorRefresh();
    const std::vector<TDesignBlockItem *> blocks = SelectedBlocks();
    // The question is asked only when more than one block is selected. The focused block is among
    // them and simply gets the same name again.
    if (blocks.size() > 1 && UserPrompts().Ask(TPromptKind::Confirmation, SpacedQuestion,
                                               TPromptButtons::YesNo) == TPromptAnswer::Yes)
        for (TDesignBlockItem *b : blocks) {
            b->SetBlockName(chosen);
            b->Points.SetChanged(true);
        }
    EditorRefresh();
}

TReportSpec TDsnBlockEditorModule::ReportSpec() {
    TReportSpec spec{QStringLiteral("Таблица: оформительские блоки"),
                     {Cp("Ось"), Cp("Сторона"), Cp("По оси"), Cp("От оси"), Cp("На чем"), Cp("Наименование"),
                      Cp("Примечание")},
                     &IsBlock,
                     {}};
    // Each vertex of a block gives its own row. The polygon name and the block name repeat on
    // every row.
    spec.Rows = [](TAbstractItem &i) {
        auto &block = static_cast<TDesignBlockItem &>(i);
        Cp1251String standsOn;
        if (const TAbstractItem *polygon = block.FindContainingPolygon())
            standsOn = polygon->GetDisplayName();
        std::vector<std::vector<Cp1251String>> rows;
        for (int p = 0; p < i.Points.Count(); ++p) {
            // Without an axis there is no station or offset to give.
            const std::optional<TPointPlace> place = PointPlaceOnAxis(i, i.Points.GetPoint(p));
            rows.push_back({i.GetReferAxisName(), place ? place->Side : Cp1251String(),
                            place ? Fixed1(place->Station) : Cp1251String(),
                            place ? Fixed1(std::fabs(place->Offset)) : Cp1251String(), standsOn,
                            block.BlockName(), i.GetCaption()});
        }
        return rows;
    };
    return spec;
}

// ---- Cores

TKernEditorModule::TKernEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("KernEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    // The slots are listed in the same order as the seven lines of LineSpecs. The loop pairs them
    // by index, so a change in one order needs the same change in the other.
    TInfoStringAction **lineSlots[] = {&TxtLabelInfo, &MatName1, &MatName2, &MatName3,
                                       &MatH1,        &MatH2,    &MatH3};
    for (std::size_t i = 0; i < specs.size(); ++i)
        MakeInfoFromRow(this, InfoRowOf(specs[i], lineSlots[i]));
    MakeActionFromRow(this, EditorCategory,
                      {.Name = "KernTable",
                       .Image = "Report",
                       .Execute = [] { ShowItemReport(ReportSpec()); },
                       .Slot = &KernTable});
}

bool TKernEditorModule::CheckContext(const IContextSelection &selection) {
    // The module comes into play by the current item's type code only.
    return selection.CurrentItemType() == KernTypeCode;
}

std::vector<TItemLineSpec> TKernEditorModule::LineSpecs() {
    using T = TKernItem;
    // The lines edit the one selected core, asking nothing.
    const auto one = [](TItemLineSpec spec) {
        // Both the validity and the ValidIf test demand exactly one selected core, and the
        // returned line asks no apply question.
        spec.Validity = TLineValidity::ExactlyOne;
        spec.ValidIf = [](std::span<TAbstractItem *const> s) {
            return s.size() == 1 && IsA<TKernItem>(*s[0]);
        };
        return spec.Asks(TApplyQuestion::None);
    };
    // The material lines edit a raw member with no setter. The thickness lines below do the same
    // with floats shown to one decimal.
    const auto material = [&](const char *name, const char *caption, Cp1251String T::*field) {
        return one(ItemLine<T>(name, KernCategory, QString::fromUtf8(caption), Field(field))
                       .Clicks(TClickKind::EditString, QStringLiteral("Материал слоя")));
    };
    const auto thickness = [&](const char *name, const char *caption, float T::*field) {
        return one(ItemLine<T>(name, KernCategory, QString::fromUtf8(caption), Field(field))
                       .Shows(FixedFormat(1, 3))
                       .Clicks(TClickKind::EditSingle, QStringLiteral("Толщина слоя")));
    };
    return {one(ItemLine<T>("TxtLabelInfo", KernCategory, QStringLiteral("Подпись"),
                            Field(&T::KernLabel, &T::SetLabel))
                    .Clicks(TClickKind::EditString, QStringLiteral("Подпись"))),
            material("MatName1", "Материал1", &T::MatName1),
            material("MatName2", "Материал2", &T::MatName2),
            material("MatName3", "Материал3", &T::MatName3),
            thickness("MatH1", "Толщина1", &T::MatH1),
            thickness("MatH2", "Толщина2", &T::MatH2),
            thickness("MatH3", "Толщина3", &T::MatH3)};
}

TReportSpec TKernEditorModule::ReportSpec() {
    return {QStringLiteral("Таблица кернов"),
            {Cp("Ось"), Cp("Номер"), Cp("Сторона"), Cp("По оси"), Cp("От борта"), Cp("Материал1"),
             Cp("Толщина1"), Cp("Материал2"), Cp("Толщина2"), Cp("Материал3"), Cp("Толщина3"),
             Cp("Примечание")},
            [](TAbstractItem &i) { return i.Active && IsA<TKernItem>(i); },
            [](TAbstractItem &i) -> std::vector<Cp1251String> {
                auto &core = dynamic_cast<TKernItem &>(i);
                std::optional<TPointPlace> place;
                std::optional<double> curb;
                if (i.Points.Count() > 0) {
                    place = PointPlaceOnAxis(i, i.Points.GetPoint(0));
                    if (TStreetStructure *street = i.Street())
                        curb = CurbDistance(*street, i.Points.GetPoint(0));
                }
                const auto thick = [](float h) { return Cp1251String(FormatFixed(h, 1, 3)); };
                return {i.GetReferAxisName(),
                        core.KernLabel(),
                        place ? place->Side : Cp("???"),
                        Fixed1(place ? place->Station : 0),
                        curb ? Fixed1(*curb) : Cp1251String(),
                        core.MatName1,
                        thick(core.MatH1),
                        core.MatName2,
                        thick(core.MatH2),
                        core.MatName3,
                        thick(core.MatH3),
                        i.GetCaption()};
            }};
}

// ---- Design figures

TDesignFigureEditorModule::TDesignFigureEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("DesignFigureEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    MakeInfoFromRow(this, InfoRowOf(specs[0], &ColorInfo));
    MakeInfoFromRow(this, InfoRowOf(specs[1], &ExtStyleInfo));
    MakeActionFromRow(this, EditorCategory,
                      {.Name = "DesignFigureRep",
                       .Image = "Report",
                       .Execute = [] { ShowItemReport(ReportSpec()); },
                       .Slot = &DesignFigureRep});
}

bool TDesignFigureEditorModule::CheckContext(const IContextSelection &selection) {
    // The figure lines and report come into play only while every selected item has the figure
    // type code.
    return AllSelectedHaveType(selection, DesignFigureTypeCode);
}

std::vector<TItemLineSpec> TDesignFigureEditorModule::LineSpecs() {
    using T = TDesignFigureItem;
    TItemLineSpec style = ItemLine<T>("ExtStyleInfo", FigureCategory, QStringLiteral("Стиль"),
                                      Field(&T::StyleName, &T::SetStyleName))
                              .Clicks(TClickKind::SelectString, QStringLiteral("Стиль заполнения"))
                              .Asks(TApplyQuestion::AfterOk, SpacedQuestion);
    // The style choices are the names in the figure's library, or an empty list when it has none.
    style.Choices = [](TAbstractItem &i) {
        const TDsnFigDefList *library = dynamic_cast<T &>(i).GetFigDefs();
        return library != nullptr ? NamesOf(library->GetNames()) : QStringList();
    };
    // The colour line comes first and the style line second, matching specs[0] and specs[1] in the
    // constructor.
    return {ColourLine<T>("ColorInfo", FigureCategory, QStringLiteral("Цвет"),
                          Field(&T::FillColor, &T::SetFillColor)),
            style};
}

TReportSpec TDesignFigureEditorModule::ReportSpec() {
    return {QStringLiteral("Таблица оформительских фигур"),
            {Cp("Ось"), Cp("Сторона"), Cp("Начало"), Cp("Конец"), Cp("Площадь"), Cp("Периметр"),
             Cp("Примечание")},
            [](TAbstractItem &i) { return i.Active && IsA<TDesignFigureItem>(i); },
            [](TAbstractItem &i) {
                auto &figure = dynamic_cast<TDesignFigureItem &>(i);
                std::vector<Cp1251String> row = AxisReportCells(i, figure.Area());
                // The geometry is ensured before the dense outline is read, so the perimeter is
                // measured on the current points.
                i.Points.EnsureGeometry();
                const TXYZArray &outline = i.Points.Dense();
                double length = 0;
                // The perimeter is the sum of the distances between consecutive points of the
                // dense outline, then formatted by StationText.
                for (std::size_t k = 0; k + 1 < outline.size(); ++k)
                    length += VectorDistance(outline[k], outline[k + 1]);
                row.push_back(StationText(length));
                row.push_back(i.GetCaption());
                return row;
            }};
}
