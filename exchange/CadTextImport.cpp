/*
 * Turns parsed text-export records into street items and drives the automatic import of a folder.
 * Each Import function reads its file's records first and only then opens a TImportRun. The run
 * clears the selection and makes and selects the new items; unless Finish is reached, it removes
 * them, drops new unowned pool points and restores the selection and the modified flag.
 * RunAutoImport plans the files of the fixed step table against one folder listing, then reads,
 * parses and imports each. It applies the step's appearance and group to the made items and
 * records failures per file while going on with the next.
 */
#include "exchange/CadTextImport.h"

#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/ItemTypes.h"
#include "model/LineItem.h"
#include "model/MergePoints.h"
#include "model/PointItem.h"
#include "model/PointStructure.h"
#include "model/StreetStructure.h"
#include "objects/BortItem.h"
#include "objects/DesignBlock.h"
#include "objects/DesignLine.h"
#include "objects/OrientPointItem.h"
#include "objects/RulerItem.h"
#include "objects/TextLabelItem.h"
#include "shell/PointEditOps.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

namespace {

// What the item classes are, asked of a fresh item (nothing in the type table says which base a class has).
template <class TBase> bool ClassDerives(int typeCode) {
    // Each call creates and frees one item of the class, so listing types costs one probe per type
    // code.
    const TItemClass *cls = ItemClasses[typeCode];
    if (!cls)
        return false;
    const std::unique_ptr<TAbstractItem> probe = cls->NewItem();
    return dynamic_cast<TBase *>(probe.get()) != nullptr;
}

TXYZ ToStreet(TCadPoint p) {
    // Coordinates narrow to float and z is set to 0; the readers have already kept them within
    // float range.
    return {float(p.X), float(p.Y), 0};
}

const TItemClass &ClassFor(TStreetStructure &street, int typeCode, const std::string &file) {
    const TItemClass *cls = IsItemTypeCode(typeCode) ? street.Lists(typeCode).ItemClass() : nullptr;
    if (!cls)
        throw ECadTextError(file, 0, "тип объектов " + std::to_string(typeCode) + " недоступен");
    return *cls;
}

// The positions an item keeps on the next reading of the street (a vertex on top of the one before it
// goes) into out, or none when they fall short of the class's minimum: such an item is not made.
void KeptPositions(const std::vector<TXYZ> &positions, const TItemClass &cls, std::vector<TXYZ> &out) {
    out.clear();
    // At least one position is needed even for a class whose minimum is 0. Two positions on top of
    // each other with a minimum of 2 keep one and so come out empty.
    const std::vector<std::size_t> kept = ReadBackIndices(positions, cls.IsClosed());
    if (static_cast<int>(kept.size()) < std::max(1, cls.MinPointCount()))
        return;
    for (std::size_t i : kept)
        out.push_back(positions[i]);
}

// The selection is cleared when the records are read; should making the items fail half way, what was made
// goes again and the selection comes back.
class TImportRun {
public:
    explicit TImportRun(TStreetStructure &street)
        : Street_(street), PoolCount_(street.Pool().Count()), WasModified_(street.Modified()) {
        TConnectedItems &sel = street.Selection();
        for (int i = 0; i < sel.Count(); ++i)
            Previous_.push_back(sel.Items(i));
        // The selection is cleared here so that it ends up holding only this run's items.
        sel.Clear();
    }
    ~TImportRun() {
        if (Done_)
            return;
        // In a rollback the made items go first, so points that only they held lose their owners
        // and are found by the loop below.
        Street_.DeleteItems(Made_);
        TPointStructure &pool = Street_.Pool();
        // The loop walks from the end so that deleting index i leaves lower indices valid. Points
        // older than the run are never touched, nor new points that something still owns.
        for (int i = pool.Count() - 1; i >= PoolCount_; --i)
            if (pool.Points(i)->Owners.empty())
                pool.Delete(i);
        Street_.Selection().Clear();
        Street_.Selection().AddItems(Previous_);
        // A street that was unmodified before the run is marked unmodified again.
        if (!WasModified_)
            Street_.ClearModified();
    }
    TImportRun(const TImportRun &) = delete;
    TImportRun &operator=(const TImportRun &) = delete;

    // Room for the items and vertices about to be made, known from the records.
    void Reserve(int typeCode, std::size_t items, std::size_t vertices) {
        Street_.Lists(typeCode).Reserve(items);
        Street_.Pool().Reserve(vertices);
        // Room is reserved for every record, even though skipped records make nothing.
        Made_.reserve(Made_.size() + items);
        Result.Items.reserve(Result.Items.size() + items);
    }
    // A new item of the class's type with vertices at the positions; selected unless hidden.
    TAbstractItem *Make(int typeCode, std::span<const TXYZ> positions, bool selected = true) {
        TAbstractItem *item = Street_.Lists(typeCode).AddNew();
        Made_.push_back(item);
        // Make creates new pool points for the positions, while MakeOn shares the source item's
        // point records.
        item->Points.AppendNewPoints(positions);
        if (selected) {
            Street_.Selection().AddItem(item);
            Result.Items.push_back(item);
        }
        return item;
    }
    TAbstractItem *MakeOn(int typeCode, const TAbstractItem &source) {
        TAbstractItem *item = Street_.Lists(typeCode).AddNew();
        Made_.push_back(item);
        // The companion item is neither selected nor in Result, so the automatic import's values
        // never reach it; it is still rolled back with the rest.
        for (TStreetPointRec *rec : source.Points.Refs())
            item->Points.Insert(item->Points.Count(), rec);
        return item;
    }
    TCadImportResult Finish() {
        // After Finish the destructor keeps everything. Result is moved out, so Finish is called
        // once per run.
        Done_ = true;
        return std::move(Result);
    }

    TCadImportResult Result;

private:
    TStreetStructure &Street_;
    int PoolCount_;
    bool WasModified_;
    std::vector<TAbstractItem *> Previous_, Made_;
    bool Done_ = false;
};

} // namespace

TCadImportResult ImportPolylines(TStreetStructure &street, const TCadTextLines &lines, int typeCode,
                                 const std::string &file) {
    // The class is resolved before the file is parsed, so an unavailable type is reported even for
    // a faulty file.
    const TItemClass &cls = ClassFor(street, typeCode, file);
    const std::vector<TCadPllRecord> records = ReadCadPolylines(lines, file);
    const bool anyArc =
        std::any_of(records.begin(), records.end(), [](const TCadPllRecord &r) { return r.IsArc; });
    // The arc companion type is checked only when arcs are present, and before the run starts, so
    // no item is made if it is unavailable.
    if (anyArc)
        ClassFor(street, ArcCoordsTypeCode, file);
    TImportRun run(street);
    std::size_t vertices = 0;
    for (const TCadPllRecord &r : records)
        vertices += r.Points.size();
    // Vertices are summed over all records for a single reservation.
    run.Reserve(typeCode, records.size(), vertices);
    std::vector<TXYZ> positions, kept;
    for (const TCadPllRecord &r : records) {
        positions.clear();
        for (const TCadPoint &p : r.Points)
            positions.push_back(ToStreet(p));
        // A record whose kept vertices fall below the class minimum counts as skipped and makes
        // nothing.
        KeptPositions(positions, cls, kept);
        if (kept.empty()) {
            ++run.Result.Skipped;
            continue;
        }
        TAbstractItem *item = run.Make(typeCode, kept);
        // Each arc's item gets a second item of ArcCoordsTypeCode on the same point records.
        if (r.IsArc)
            run.MakeOn(ArcCoordsTypeCode, *item);
    }
    return run.Finish();
}

TCadImportResult ImportBlockRefs(TStreetStructure &street, const TCadTextLines &lines, int typeCode,
                                 const std::string &file) {
    const TItemClass &cls = ClassFor(street, typeCode, file);
    const bool oriented = IsOrientedPointType(typeCode);
    const std::vector<TCadBlockRef> records = ReadCadBlockRefs(lines, file);
    TImportRun run(street);
    // Two pool points are reserved per record for oriented types, one otherwise.
    run.Reserve(typeCode, records.size(), records.size() * (oriented ? 2 : 1));
    std::vector<TXYZ> positions, kept;
    for (const TCadBlockRef &r : records) {
        positions.assign(1, ToStreet(r.Point));
        if (oriented)
            positions.push_back(VectorAdd(positions[0], VectorRotate({1, 0, 0}, float(r.Angle))));
        KeptPositions(positions, cls, kept);
        // Any dropped vertex skips the record. Far out, adding one unit can leave a float
        // unchanged (at 1e8 the float step is 8), so the direction vertex falls on the anchor.
        if (kept.size() != positions.size()) {
            ++run.Result.Skipped;
            continue;
        }
        TAbstractItem *item = run.Make(typeCode, kept);
        // Rulers are given the colour (0, 128, 0) with full alpha.
        if (auto *ruler = dynamic_cast<TRulerItem *>(item))
            ruler->SetColor(MakeD3DColor(0, 128, 0, 255));
    }
    return run.Finish();
}

TCadImportResult ImportTexts(TStreetStructure &street, const TCadTextLines &lines, const std::string &file) {
    const TItemClass &cls = ClassFor(street, TextLabelTypeCode, file);
    const std::vector<TCadText> records = ReadCadTexts(lines, file);
    TImportRun run(street);
    run.Reserve(TextLabelTypeCode, records.size(), 2 * records.size());
    std::vector<TXYZ> kept;
    for (const TCadText &r : records) {
        // SetAngle puts the direction vertex a metre from the anchor: both must stay apart in singles.
        const TXYZ p = ToStreet(r.Point);
        // The pair is used only as a test; the label itself is made on the anchor alone, and
        // SetAngle adds its second vertex.
        const std::vector<TXYZ> both = {p, VectorAdd(p, VectorRotate({1, 0, 0}, float(r.Angle)))};
        KeptPositions(both, cls, kept);
        if (kept.size() != 2) {
            ++run.Result.Skipped;
            continue;
        }
        auto *label =
            static_cast<TTextLabelItem *>(run.Make(TextLabelTypeCode, std::span<const TXYZ>(&p, 1)));
        label->SetAngle(float(r.Angle));
        label->SetText(r.Text);
    }
    return run.Finish();
}

std::vector<int> PolylineImportTypes() {
    std::vector<int> types;
    // The list holds type codes whose fresh item is a TLineItem, in ascending code order.
    for (int code = 0; code < ItemTypeCount; ++code)
        if (ClassDerives<TLineItem>(code))
            types.push_back(code);
    return types;
}

std::vector<int> BlockRefImportTypes() {
    std::vector<int> types;
    for (int code = 0; code < ItemTypeCount; ++code)
        if (ClassDerives<TPointItem>(code) || code == DesignBlockTypeCode || code == RulerTypeCode)
            types.push_back(code);
    return types;
}

bool IsOrientedPointType(int typeCode) {
    // The answer comes from a probe item; a code without a class gives false.
    return ClassDerives<TOrientPointItem>(typeCode);
}

// ---- The automatic import

namespace {

using enum TAutoImportFiles;

// Alpha is always 255, which ApplyAutoImportValues reads as a colour being set.
constexpr D3DCOLOR Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return MakeD3DColor(r, g, b, 255);
}

// Curb steps name their whole file, extension included, and set both width and colour.
constexpr TAutoImportStep Curb(const char *name, const char *group, float width, D3DCOLOR color) {
    return {.Name = name,
            .Files = WholeName,
            .TypeCode = BortTypeCode,
            .Group = group,
            .Width = width,
            .Color = color};
}
constexpr TAutoImportStep StyledLine(const char *stem, const char *group, const char *lineDef) {
    return {.Name = stem, .Files = Pll, .TypeCode = DesignLineTypeCode, .Group = group, .LineDef = lineDef};
}
constexpr TAutoImportStep ColouredLine(const char *stem, const char *group, D3DCOLOR color) {
    return {.Name = stem, .Files = Pll, .TypeCode = DesignLineTypeCode, .Group = group, .Color = color};
}
// Point steps set only the type and an empty group; ApplyAutoImportValues gives their items
// nothing but that group.
constexpr TAutoImportStep Points(const char *stem, int typeCode) {
    return {.Name = stem, .Files = Pnt10, .TypeCode = typeCode, .Group = ""};
}
constexpr TAutoImportStep Block(const char *stem, const char *group, const char *blockName) {
    return {.Name = stem,
            .Files = Pnt10,
            .TypeCode = DesignBlockTypeCode,
            .Group = group,
            .BlockName = blockName};
}
constexpr TAutoImportStep Label(const char *stem, const char *group, int32_t size, D3DCOLOR color,
                                uint8_t style, bool outline) {
    return {.Name = stem,
            .Files = Txt,
            .TypeCode = TextLabelTypeCode,
            .Group = group,
            .Color = color,
            .TextSize = size,
            .TextStyle = style,
            .TextOutline = outline};
}

constexpr uint8_t Italic = 2;

// Files are planned and imported in this order. With std::array, a count larger than the entries
// listed would fill the rest with empty steps, so 52 must match the list.
const std::array<TAutoImportStep, 52> Steps = {
    Curb("LI_Борт ПЧ.pll", "Line_Борт ПЧ", 0.2f, Rgb(0, 128, 64)),
    Curb("LI_Борт Тротуара.pll", "Line_Борт Тротуара", 0.1f, Rgb(0, 0, 0)),
    StyledLine("LI_Край ПЧ", "Line_ПЧ б/б", "Край ПЧ"),
    StyledLine("LI_Край Тротуара", "Line_Тротуар б/б", "Край тротуара"),
    StyledLine("LI_Обочина", "Line_Обочина", "Обочина"),
    ColouredLine("LI_Здания", "Line_Здания", Rgb(0, 0, 255)),
    ColouredLine("LI_Остановки", "Line_Остановки", Rgb(255, 0, 0)),
    ColouredLine("L_Прочее", "Line_Прочее", Rgb(0, 0, 0)),
    ColouredLine("LI_Бровка", "Line_Бровка", Rgb(128, 128, 64)),
    ColouredLine("LI_Подошва", "Line_Подошва", Rgb(128, 128, 64)),
    StyledLine("LI_Забор мет низ", "Line_Забор", "Забор мет низ"),
    StyledLine("LI_Забор мет выс", "Line_Забор", "Забор мет выс"),
    StyledLine("LI_Забор мет сетка", "Line_Забор", "Забор мет сетка"),
    StyledLine("LI_Забор бет выс", "Line_Забор", "Забор бет выс"),
    StyledLine("LI_Забор деревянный сплошной", "Line_Забор", "Забор деревянный сплошной"),
    StyledLine("LI_Забор штакетник", "Line_Забор", "Забор штакетник"),
    StyledLine("LI_Подпорная стенка", "Line_Подпорная стенка", "Подпорная стенка"),
    StyledLine("L_Прочее_Штрих", "Line_Проч_Штрих", "штриховая"),
    StyledLine("LG_Деревья рядами", "Зелень_Деревья рядами", "Деревья рядами"),
    StyledLine("LG_Кусты рядами", "Зелень_Кусты рядами", "Кусты рядами"),
    StyledLine("LG_Контур раст", "Зелень_Контур раст", "Контур раст"),
    Points("BI_Решетка", ReshetTypeCode),
    Points("BI_Колодец", KolodTypeCode),
    Block("BI_Фонарь мет 1", "Block_Фонари", "Фонарь мет 1"),
    Block("BI_Фонарь мет 2", "Block_Фонари", "Фонарь мет 2"),
    Block("BI_Фонарь бет 1", "Block_Фонари", "Фонарь бет 1"),
    Block("BI_Фонарь бет 2", "Block_Фонари", "Фонарь бет 2"),
    Block("BI_Столб мет", "Block_Фонари", "Столб мет"),
    Block("BI_Столб бет", "Block_Фонари", "Столб бет"),
    Block("BI_Столбик ограждения", "Block_Ограждения", "Столбик ограждения"),
    Block("BG_Газон", "Зелень_Газон", "Газон"),
    Block("BG_Лес", "Зелень_Лес", "Лес"),
    Block("BG_Березка", "Зелень_Березки", "Березка"),
    Block("BG_Елка", "Зелень_Елки", "Елка"),
    Block("BG_Древо лиственное треугольное", "Зелень_Деревья прочие", "Древо лиственное треугольное"),
    Block("BG_Куст", "Зелень_Кусты", "Куст"),
    Block("BG_Пустырь", "Зелень_Пустырь", "Пустырь"),
    Block("BI_Дор_знак", "Block_Знаки", "Дор.знак"),
    Block("BI_Остановка без пав", "Block_Остановки", "Остановка"),
    Block("BI_Рекл.щит", "Block_Щиты", "Щит рекл."),
    Block("BI_Опора_рекл_щита", "Block_Опора рекл.", "Опора рекл."),
    Block("BI_Эл_щит", "Block_Эл.щит", "Эл.щит"),
    Block("BI_Стрелка", "Block_Стрелка", "Стрелка"),
    Block("BI_Светофор", "Block_Светофор", "Светофор"),
    Block("BM_Фонтан", "Block_Фонтан", "Фонтан"),
    Block("BM_Тел_будка", "Block_Тел.будка", "Тел.будка"),
    Label("T_Названия", "Текст_Названия", 24, Rgb(0, 0, 0), 0, true),
    Label("T_Здания", "Текст_Здания", 16, Rgb(0, 0, 255), 0, false),
    Label("T_Надписи", "Текст_прочее", 16, Rgb(255, 0, 255), Italic, false),
    Label("T_Колодцы", "Текст_прочее", 16, Rgb(255, 0, 255), Italic, false),
    Label("T_Материал Ц", "Текст_Ц", 14, Rgb(0, 0, 0), Italic, false),
    Label("T_Материал А", "Текст_А", 14, Rgb(0, 0, 0), Italic, false),
};

// Every text label of the automatic import takes this face and alignment.
constexpr const char *LabelFont = "Arial";
constexpr uint8_t LabelAlign = 6;

// 256 << 20 is 268435456 bytes, the 256 МБ named in ReadCadTextFile's message.
constexpr std::uintmax_t MaxTextFileSize = 256u << 20;

bool IsLineStep(const TAutoImportStep &step) {
    // Only curb and design-line steps get merged points and linking after import.
    return step.TypeCode == BortTypeCode || step.TypeCode == DesignLineTypeCode;
}

} // namespace

std::span<const TAutoImportStep> AutoImportSteps() {
    return Steps;
}

std::vector<std::string> AutoImportFileNames(const TAutoImportStep &step) {
    const std::string name = step.Name;
    // For example, a Pnt10 step with stem X lists X.pnt, then X_1.pnt to X_9.pnt: ten names, tried
    // in that order.
    switch (step.Files) {
    case WholeName:
        return {name};
    case Pll:
        return {name + ".pll"};
    case Txt:
        return {name + ".txt"};
    case Pnt10: {
        std::vector<std::string> names = {name + ".pnt"};
        for (int k = 1; k <= 9; ++k)
            names.push_back(name + "_" + std::to_string(k) + ".pnt");
        return names;
    }
    }
    // This line is reached only for a Files value outside the enum.
    return {};
}

void ApplyAutoImportValues(TAbstractItem &item, const TAutoImportStep &step) {
    // The top byte of a D3DCOLOR is alpha, and zero there means the step sets no colour. Only
    // design lines honour this; curbs and labels take Color as given.
    const bool hasColor = (step.Color >> 24) != 0;
    if (auto *curb = dynamic_cast<TBortItem *>(&item)) {
        curb->SetWidth(step.Width);
        curb->SetColor(step.Color);
    } else if (auto *line = dynamic_cast<TDesignLineItem *>(&item)) {
        // An empty LineDef or BlockName leaves the item's own value.
        if (*step.LineDef)
            line->SetExtDef(Cp(step.LineDef));
        if (hasColor)
            line->SetColor(step.Color);
    } else if (auto *block = dynamic_cast<TDesignBlockItem *>(&item)) {
        if (*step.BlockName)
            block->SetBlockName(Cp(step.BlockName));
    } else if (auto *label = dynamic_cast<TTextLabelItem *>(&item)) {
        label->SetSize(step.TextSize);
        label->SetColor(step.Color);
        label->SetStyle(step.TextStyle);
        label->SetOutline(step.TextOutline);
        label->SetFontName(Cp1251String(LabelFont));
        label->SetAlign(LabelAlign);
    }
    // Every item gets the group, which is empty for point steps.
    item.SetGroupName(Cp(step.Group));
}

std::vector<std::filesystem::path> ListFolder(const std::filesystem::path &dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // An error opening or advancing stops the listing with what was found so far, and a missing
    // folder gives an empty list.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Entries whose type cannot be read are skipped.
        if (it->is_regular_file(typeError))
            files.push_back(it->path());
    }
    // Entries are sorted by raw name bytes, so the listing order is fixed.
    std::sort(files.begin(), files.end(),
              [](const auto &a, const auto &b) { return a.filename().native() < b.filename().native(); });
    return files;
}

std::string DisplayFileName(const std::filesystem::path &file) {
    const std::string bytes = file.filename().native();
    Cp1251String probe;
    // UTF-8 names that have a code page 1251 form are shown as they are; any other bytes are taken
    // as code page 1251 and converted to UTF-8.
    if (Cp1251String::TryFromUtf8(bytes, probe))
        return bytes;
    return Cp1251String(bytes).ToUtf8();
}

std::filesystem::path FindCadFile(const std::vector<std::filesystem::path> &entries,
                                  const std::string &name) {
    Cp1251String wanted;
    // A name without a code page 1251 form matches nothing.
    if (!Cp1251String::TryFromUtf8(name, wanted))
        return {};
    const std::string cp1251 = wanted.Bytes();
    std::filesystem::path found;
    for (const std::filesystem::path &entry : entries) {
        const std::string bytes = entry.filename().native();
        // An exact byte match in UTF-8 or in code page 1251 wins at once; otherwise the first
        // entry SameText accepts is returned.
        if (bytes == name || bytes == cp1251)
            return entry;
        Cp1251String stored;
        if (!Cp1251String::TryFromUtf8(bytes, stored))
            stored = Cp1251String(bytes);
        if (found.empty() && SameText(stored, wanted))
            found = entry;
    }
    return found;
}

std::string ReadCadTextFile(const std::filesystem::path &file) {
    const std::string shown = DisplayFileName(file);
    std::error_code ec;
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec)
        throw ECadTextError(shown, 0, "файл не читается");
    if (size > MaxTextFileSize)
        throw ECadTextError(shown, 0, "файл больше 256 МБ");
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A file shorter than its listed size fails here, since read asks for every byte.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
        throw ECadTextError(shown, 0, "файл не читается");
    return bytes;
}

TAutoImportReport RunAutoImport(TStreetStructure &street, const std::filesystem::path &dir,
                                const TAutoImportHooks &hooks) {
    struct TPlanned {
        const TAutoImportStep *Step;
        std::filesystem::path File;
        bool LastOfStep;
    };
    const std::vector<std::filesystem::path> entries = ListFolder(dir);
    std::vector<TPlanned> plan;
    // Everything is planned from one listing before any import starts; a step with no file found
    // adds nothing.
    for (const TAutoImportStep &step : Steps) {
        const std::size_t first = plan.size();
        for (const std::string &name : AutoImportFileNames(step))
            if (std::filesystem::path file = FindCadFile(entries, name); !file.empty())
                plan.push_back({&step, std::move(file), false});
        // LastOfStep marks the last file found for a step, so a Pnt10 step with several files
        // refreshes only once.
        if (plan.size() > first)
            plan.back().LastOfStep = true;
    }

    TAutoImportReport report;
    report.Files = static_cast<int>(plan.size());
    auto refresh = [&hooks] {
        if (hooks.Refresh)
            hooks.Refresh();
    };
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const TPlanned &p = plan[k];
        const std::string shown = DisplayFileName(p.File);
        // Progress is asked before each file, with its index, the total and the shown name. False
        // stops the run and leaves the earlier imports in place.
        if (hooks.Progress && !hooks.Progress(static_cast<int>(k), report.Files, shown)) {
            report.Cancelled = true;
            break;
        }
        const TAutoImportStep &step = *p.Step;
        try {
            std::string bytes = ReadCadTextFile(p.File);
            if (hooks.Loaded)
                hooks.Loaded(p.File, bytes);
            // bytes is moved into the lines, so Loaded sees the bytes before they are split.
            const TCadTextLines lines = SplitCadTextLines(std::move(bytes));
            TCadImportResult made;
            // The reader follows the file kind, not the type, so Txt files always make text labels
            // whatever TypeCode says.
            if (step.Files == Txt)
                made = ImportTexts(street, lines, shown);
            else if (step.Files == Pnt10)
                made = ImportBlockRefs(street, lines, step.TypeCode, shown);
            else
                made = ImportPolylines(street, lines, step.TypeCode, shown);
            // Only the selected items in Result get the step's values.
            for (TAbstractItem *item : made.Items)
                ApplyAutoImportValues(*item, step);
            // This counts files, not items.
            ++report.Imported;
            if (IsLineStep(step)) {
                // The merge runs over the whole street, so points of lines from earlier files can
                // be joined too.
                MergeEqualPoints(street, EqualPointsTolerance);
                // LinkManyItems is given a copy of the made items.
                std::vector<TAbstractItem *> linked = made.Items;
                LinkManyItems(linked);
            }
        } catch (const ECadTextError &e) {
            // An exception from inside an Import function has already been rolled back by its
            // TImportRun, and the loop goes on with the next file.
            report.Failures.push_back({e.File(), e.Line(), e.Reason()});
        } catch (const std::exception &e) {
            report.Failures.push_back({shown, 0, e.what()});
        }
        // A refresh follows every file of a non-Pnt10 step and the last file of each Pnt10 step.
        if (step.Files != Pnt10 || p.LastOfStep)
            refresh();
    }
    // Since each import clears the selection and a failed one restores it, the selection ends
    // holding the items of the last file whose import succeeded.
    return report;
}
