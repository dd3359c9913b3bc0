/*
 * Provides the editors for two kinds of road-sign items: posts carrying several picture plates,
 * and standalone signs. Shared free functions used by both modules hold the default text
 * alignment, the alignment cycle, the rotation steps and the cached list of support kinds. The
 * post module shows property lines for the selected plate, picks and drags plates in a mouse mode,
 * and loads and saves plate pictures. It also builds a sign table and converts each plate into a
 * separate sign chained to the one before. The sign module works on the selection directly and
 * asks for it again after each modal dialog.
 */
#include "editors/SignEditors.h"

#include "engine/Cp1251Qt.h"
#include "engine/Directory.h"
#include "engine/DxRenderer.h"
#include "engine/NumText.h"
#include "engine/Reg_Shell.h"
#include "engine/Streams.h"
#include "model/GuideAxisInfo.h"
#include "model/ItemList.h"
#include "model/ItemTypeCodes.h"
#include "model/NameValueList.h"
#include "model/StreetStructure.h"
#include "objects/BortItem.h"
#include "objects/RoadSignItem.h"
#include "objects/ZnakItem.h"
#include "shell/FloatSpinForm.h"
#include "shell/StreetTableForm.h"
#include "shell/UserPrompts.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

const QString EditorCategory = QStringLiteral("Редактор");
const QString SignCategory = QStringLiteral("Дор.знак");
const QString PickerCaption = QStringLiteral("Дорожные знаки");
const QString ScaleCaption = QStringLiteral("Масштаб, %");
const QString LabelCaption = QStringLiteral("Подпись знака");

TZnakItem *PostOf(TAbstractItem *item) {
    return dynamic_cast<TZnakItem *>(item);
}

TZnakItem *FocusedPost() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    // Only the first selected item counts, so a selection that starts with a post yields that post
    // whatever else is selected.
    return s.empty() ? nullptr : PostOf(s.front());
}

TEmfSubItem *PlateOf(TAbstractItem &item) {
    TZnakItem *post = PostOf(&item);
    // The post decides which plate is current through its selected index; any item that is not a
    // post gives nullptr.
    return post != nullptr ? post->GetPlate(post->GetSelectedIndex()) : nullptr;
}

bool AllPosts(std::span<TAbstractItem *const> s) {
    // An empty selection does not count as all posts, so the count line and the report stay off
    // when nothing is selected.
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](TAbstractItem *i) { return PostOf(i) != nullptr; });
}

// Exactly one item selected and a plate selected on it.
bool OnePlate(std::span<TAbstractItem *const> s) {
    return s.size() == 1 && PlateOf(*s.front()) != nullptr;
}

Cp1251String TextOf(const TFieldValue &v) {
    const Cp1251String *s = std::get_if<Cp1251String>(&v);
    // A value holding any other alternative reads as an empty string.
    return s != nullptr ? *s : Cp1251String();
}

double NumberOf(const TFieldValue &v) {
    const double *x = std::get_if<double>(&v);
    // A value holding any other alternative reads as 0, so setting a number line from a non-number
    // writes zero.
    return x != nullptr ? *x : 0;
}

QString Fixed(double v, int decimals) {
    return QString::fromStdString(FormatFixed(v, decimals));
}

// A line of the selected plate of the one selected post.
TItemLineSpec PlateLine(const char *name, const QString &caption,
                        std::function<TFieldValue(TEmfSubItem &)> get, TClickKind click,
                        const QString &dialog, std::function<void(TEmfSubItem &, const TFieldValue &)> set) {
    TItemLineSpec spec;
    spec.Name = name;
    spec.Category = SignCategory;
    spec.Caption = caption;
    // Items without a selected plate give an empty value.
    spec.Get = [get](TAbstractItem &i) {
        TEmfSubItem *plate = PlateOf(i);
        return plate != nullptr ? get(*plate) : TFieldValue{};
    };
    spec.ValidIf = OnePlate;
    spec.Click = click;
    spec.DialogCaption = [dialog](TAbstractItem &) { return dialog; };
    // A changed value is applied without asking first.
    spec.Question = TApplyQuestion::None;
    spec.Set = [set](TAbstractItem &i, const TFieldValue &v) {
        // Set does nothing for items without a selected plate.
        if (TEmfSubItem *plate = PlateOf(i))
            set(*plate, v);
    };
    return spec;
}

// A number line shown with the decimals; red when it shows zero.
TItemLineSpec PlateNumberLine(const char *name, const QString &caption, int decimals,
                              std::function<double(TEmfSubItem &)> get, const QString &dialog,
                              std::function<void(TEmfSubItem &, float)> set) {
    TItemLineSpec spec = PlateLine(
        name, caption, [get](TEmfSubItem &p) { return TFieldValue(get(p)); }, TClickKind::EditSingle, dialog,
        [set](TEmfSubItem &p, const TFieldValue &v) { set(p, float(NumberOf(v))); });
    spec.Format = [decimals](const TFieldValue &v) { return Fixed(NumberOf(v), decimals); };
    // The warning compares formatted texts, so any value that prints as zero at these decimals is
    // marked, not only an exact zero.
    spec.Unreliable = [get, decimals](TAbstractItem &i) {
        TEmfSubItem *plate = PlateOf(i);
        return plate != nullptr && Fixed(get(*plate), decimals) == Fixed(0, decimals);
    };
    return spec;
}

// The live scale dialog over the plates: each positive percentage typed applies to all of them; Cancel
// gives each its own scale back.
template <class TPlate>
void EditScales(const std::vector<TPlate *> &plates, const std::function<void()> &changed) {
    if (plates.empty())
        return;
    std::vector<float> own;
    // Each plate's scale is saved first, so that Cancel can restore them one by one.
    for (TPlate *p : plates)
        own.push_back(p->Scale());
    const auto apply = [&plates, &changed](double percent) {
        // The dialog works in percent: 150 sets the scale 1.5 on every plate.
        const double scale = percent / 100;
        // Zero, negative and NaN percentages, and scales beyond the float range, are ignored. The
        // plates then keep the last scale applied.
        if (!(scale > 0) || scale > std::numeric_limits<float>::max())
            return;
        for (TPlate *p : plates)
            p->SetScale(float(scale));
        changed();
    };
    // The dialog starts at the first plate's scale; for example, 0.8 shows as 80. On cancel each
    // plate gets its own saved scale back, even after several values were applied live.
    if (!TFloatSpinForm::Execute(EditorPopupPosition(), ScaleCaption, apply, double(own.front()) * 100)) {
        for (std::size_t i = 0; i < plates.size(); ++i)
            plates[i]->SetScale(own[i]);
        changed();
    }
}

// The text of the label dialog; true with the text on Ok (text the code page cannot hold is refused).
bool AskLabel(const Cp1251String &current, Cp1251String &typed) {
    QString text = ToQString(current);
    // Conversion runs only after Ok. If the text cannot be converted the call returns false, so
    // callers leave the label unchanged.
    return UserPrompts().EditString(LabelCaption, EditorPopupPosition(), text) &&
           UserTextToCp1251(text, typed);
}

// The sign picker; the chosen file, empty when none.
QString PickSignFile() {
    QString file;
    if (!UserPrompts().ChoosePicture(PickerCaption, file))
        return QString();
    return file;
}

std::string LocalName(const QString &file) {
    // encodeName gives the path in the local 8-bit file-name encoding that the byte-based load and
    // save calls take.
    return QFile::encodeName(file).toStdString();
}

void ShowLoadError(const std::exception &e) {
    UserPrompts().ShowMessage(TPromptKind::Error,
                              QStringLiteral("Не удалось загрузить знак: ") + QString::fromUtf8(e.what()));
}

TStreetStructure *EditorStreet() {
    const TEditorHost &h = EditorHost();
    // This is nullptr when the host has no street callback, and the actions that need a street
    // then do nothing.
    return h.Street ? h.Street() : nullptr;
}

void ShowTable(const QString &caption, const TReportTable &table) {
    ShowReportTable(caption, table);
}

const Cp1251String ModuleSection("ZnakEditorModule");
const Cp1251String LastSavedValue("LastSavedEMF");

} // namespace

// ---- Shared rules

uint8_t &SignDefaultAlignment() {
    // The value is shared by both modules and by newly loaded plates. Changing any plate's or
    // sign's alignment through the actions also changes the default for later loads.
    static uint8_t alignment = 1;
    return alignment;
}

uint8_t NextSignAlignment(uint8_t alignment) {
    // The cycle is 1, 3, 7, 5 and back to 1, and any value outside the cycle restarts at 1.
    switch (alignment) {
    case 1:
        return 3;
    case 3:
        return 7;
    case 7:
        return 5;
    default:
        return 1;
    }
}

int32_t NextPlateRotation(int32_t rotation) {
    // Adding 90 is done in 64 bits so it cannot overflow. Only results above 360 wrap down, so 270
    // gives 360 and 360 gives 90.
    int64_t r = int64_t(rotation) + 90;
    if (r > 360)
        r -= 360;
    // Down to a multiple of 90 (towards minus infinity, as a floor).
    const int64_t rest = ((r % 90) + 90) % 90;
    // For example, 100 becomes 190 and then 180, and -135 becomes -45 with rest 45, giving -90.
    // The clamp keeps the result a multiple of 90 that fits in int32.
    return static_cast<int32_t>(std::clamp<int64_t>(r - rest, std::numeric_limits<int32_t>::min() / 90 * 90,
                                                    std::numeric_limits<int32_t>::max() / 90 * 90));
}

int32_t NextRoadSignOrientation(int32_t orientation) {
    // Any result of 360 or more becomes 0 rather than wrapping, and values are not rounded to 90.
    // For example, 10 gives 100, 270 gives 0 and 300 gives 0.
    const int64_t r = int64_t(orientation) + 90;
    return r >= 360 ? 0 : static_cast<int32_t>(r);
}

const std::vector<Cp1251String> &SupportKinds() {
    struct TKinds {
        std::vector<Cp1251String> Lines;
        bool Loaded = false;
        uint64_t Version = 0;
    };
    static TKinds kinds;
    // The list is reloaded whenever the named-directories version changes, so pointing at another
    // dictionary folder takes effect on the next call.
    if (kinds.Loaded && kinds.Version == NamedDirectoriesVersion())
        return kinds.Lines;
    // Loaded is set before reading, so a failed read is not retried until the version changes, and
    // a missing file leaves the list empty.
    kinds.Loaded = true;
    kinds.Lines.clear();
    std::filesystem::path folder = GetNamedDirectory(DictionaryDirName());
    std::error_code ec;
    // When the dictionary folder does not exist, the user is asked to choose it before the file is
    // read.
    if (!std::filesystem::is_directory(folder, ec))
        SelectNamedDirectory(DictionaryDirName(), folder);
    // The version is read after the possible selection, which can change it, so the cache is tied
    // to the folder actually used.
    kinds.Version = NamedDirectoriesVersion();
    TNameValueList lines;
    // Empty lines of the file are skipped.
    if (LoadDictionaryFile(Cp("Тип опоры знака.txt"), lines))
        for (const Cp1251String &line : lines.AllLines())
            if (!line.Empty())
                kinds.Lines.push_back(line);
    return kinds.Lines;
}

// ---- Posts

TZnakItem *TZnakEditorModule::UsablePost() {
    TZnakItem *post = FocusedPost();
    // A post needs at least three points to be edited here; with fewer this gives nullptr and
    // every action that depends on it stays disabled.
    return post != nullptr && post->Points.Count() >= 3 ? post : nullptr;
}

TEmfSubItem *TZnakEditorModule::SelectedPlate() {
    TZnakItem *post = UsablePost();
    return post != nullptr ? post->GetPlate(post->GetSelectedIndex()) : nullptr;
}

bool TZnakEditorModule::CheckContext(const IContextSelection &selection) {
    // The module applies when the focused item is a post and all selected items share one type.
    return FocusedIsA<TZnakItem>(selection) && AllSelectedOfOneType(selection);
}

std::vector<TItemLineSpec> TZnakEditorModule::LineSpecs() {
    TItemLineSpec name = PlateLine(
        "EmfNameInfo", QStringLiteral("Файл"), [](TEmfSubItem &p) { return TFieldValue(p.FileName()); },
        TClickKind::EditString, QStringLiteral("Имя метафайла"),
        [](TEmfSubItem &p, const TFieldValue &v) { p.SetFileName(TextOf(v)); });

    TItemLineSpec kind;
    kind.Name = "AncKindInfo";
    kind.Category = SignCategory;
    kind.Caption = QStringLiteral("Тип опоры");
    // The support kind belongs to the post, so this line reads the post and not the selected
    // plate.
    kind.Get = [](TAbstractItem &i) {
        TZnakItem *post = PostOf(&i);
        return post != nullptr ? TFieldValue(post->SupportKind()) : TFieldValue{};
    };
    kind.Unreliable = [](TAbstractItem &i) {
        TZnakItem *post = PostOf(&i);
        // Marked when the post has no support kind.
        return post == nullptr || post->SupportKind().Empty();
    };
    // A click opens the support-kind chooser instead of an inline editor.
    kind.OnClick = [] { ChooseSupportKind(); };

    TItemLineSpec height = PlateNumberLine(
        "AncHeightInfo", QStringLiteral("Высота установки"), 1,
        [](TEmfSubItem &p) { return double(p.AnchorHeight()); }, QStringLiteral("Высота установки"),
        [](TEmfSubItem &p, float v) { p.SetAnchorHeight(v); });
    TItemLineSpec area = PlateNumberLine(
        "ZnSqInfo", QStringLiteral("Площадь"), 2, [](TEmfSubItem &p) { return double(p.GetArea()); },
        QStringLiteral("Площадь знака"), [](TEmfSubItem &p, float v) { p.SetCustomArea(v); });
    TItemLineSpec status = PlateLine(
        "ZnStatusInfo", QStringLiteral("Статус"), [](TEmfSubItem &p) { return TFieldValue(p.Status()); },
        TClickKind::EditString, QStringLiteral("Статус знака"),
        [](TEmfSubItem &p, const TFieldValue &v) { p.SetStatus(TextOf(v)); });
    // Only an empty status on a selected plate is marked.
    status.Unreliable = [](TAbstractItem &i) {
        TEmfSubItem *plate = PlateOf(i);
        return plate != nullptr && plate->Status().Empty();
    };

    TItemLineSpec count;
    count.Name = "SubCountInfo";
    count.Category = SignCategory;
    count.Caption = QStringLiteral("Количество знаков");
    // The count sums plates over every selected post; for example, two posts with 2 and 3 plates
    // show 5.
    count.ValidIf = AllPosts;
    count.Summary = [](std::span<TAbstractItem *const> s, QColor &) {
        int64_t total = 0;
        for (TAbstractItem *i : s)
            if (TZnakItem *post = PostOf(i))
                total += post->PlateCount();
        return QString::number(total);
    };
    return {name, kind, height, area, status, count};
}

TZnakEditorModule::TZnakEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("ZnakEditorModule"));
    // Called once here so that the support kinds are loaded, or the folder asked for, when the
    // module is created.
    SupportKinds();

    const std::vector<TItemLineSpec> specs = LineSpecs();
    // The slots must follow the order of LineSpecs' result: name, kind, height, area, status,
    // count. Reordering either list would attach lines to the wrong members.
    TInfoStringAction **lineSlots[] = {&EmfNameInfo, &AncKindInfo,  &AncHeightInfo,
                                       &ZnSqInfo,    &ZnStatusInfo, &SubCountInfo};
    for (std::size_t i = 0; i < specs.size(); ++i) {
        TInfoRow row = InfoRowOf(specs[i], lineSlots[i]);
        // The tooltip is chosen by caption, so it follows the height line wherever that line sits.
        if (specs[i].Caption == QStringLiteral("Высота установки"))
            row.ToolTip = QStringLiteral("Высота установки по низу");
        MakeInfoFromRow(this, row);
    }

    MoveEMFMode = new TMouseEvents(this);
    MoveEMFMode->setObjectName(QStringLiteral("MoveEMFMode"));
    MoveEMFMode->Cursor = MoveSignCursor;
    MoveEMFMode->OnCheckContext = [](TMouseEvents *, bool &valid) {
        // The move mode stays valid only while a usable post has at least one plate.
        TZnakItem *post = UsablePost();
        valid = post != nullptr && post->PlateCount() > 0;
    };
    MoveEMFMode->OnMouseDown = [](TMouseEvents *, const TMouseEventArgs &e) {
        TZnakItem *post = UsablePost();
        const TEditorHost &h = EditorHost();
        // Only a press with just the right button selects the plate nearest the ground point;
        // other presses do nothing here.
        if (e.Buttons != Qt::RightButton || post == nullptr || !h.ScreenToGround)
            return;
        post->SetSelectedIndex(post->NearestPlate(h.ScreenToGround(e.X, e.Y)));
        EditorRefresh();
    };
    MoveEMFMode->OnMouseMove = [](TMouseEvents *, const TMouseEventArgs &e) {
        TEmfSubItem *plate = SelectedPlate();
        const TEditorHost &h = EditorHost();
        if (e.Buttons != Qt::LeftButton || plate == nullptr || !h.ScreenToGround)
            return;
        TZnakItem &post = plate->Post();
        // The plate's origin is kept relative to the post's point 2, in axes turned with the post.
        const TXYZ ground = h.ScreenToGround(e.X, e.Y), anchor = post.Points.GetPoint(2);
        const double dx = double(ground.x) - anchor.x, dy = double(ground.y) - anchor.y;
        // The ground offset is rotated by minus the post angle into the post's frame, while height
        // stays the plain z difference. With angle 0, ground (5,3) and anchor (2,1) give the
        // origin (3,2).
        const double a = -post.GetPostAngle(), c = std::cos(a), s = std::sin(a);
        plate->SetOrigin({float(dx * c - dy * s), float(dx * s + dy * c), ground.z - anchor.z});
        post.Points.SetChanged(true);
        EditorRefresh();
    };
    MoveEMFMode->OnDestroy = [](TMouseEvents *self) {
        const TEditorHost &h = EditorHost();
        if (h.MouseMode && h.SetMouseMode && h.MouseMode() == self)
            h.SetMouseMode(nullptr);
    };

    // usable enables actions for a post with three points or more.
    const auto usable = [] { return UsablePost() != nullptr; };
    // withPlates additionally requires at least one plate on that post.
    const auto withPlates = [] {
        TZnakItem *post = UsablePost();
        return post != nullptr && post->PlateCount() > 0;
    };
    // withSelected requires a usable post with a selected plate.
    const auto withSelected = [] { return SelectedPlate() != nullptr; };
    const auto onPlate = [](std::function<void(TEmfSubItem &)> fn) {
        // The wrapper marks the plate's post changed after the edit. It refreshes the editor even
        // when no plate is selected.
        return [fn] {
            if (TEmfSubItem *plate = SelectedPlate()) {
                fn(*plate);
                plate->Post().Points.SetChanged(true);
            }
            EditorRefresh();
        };
    };

    // The load action is visible for any focused post but enabled only on a usable one.
    // Orientation steps go through NextPlateRotation, and the report is enabled only when every
    // selected item is a post.
    const TActionRow actions[] = {
        {.Name = "LoadEMF",
         .Hint = QStringLiteral("Загрузить знак"),
         .Key = QKeySequence(Qt::SHIFT | Qt::Key_L),
         .Enabled = usable,
         .Visible = [] { return FocusedPost() != nullptr; },
         .Execute = [this] { DoLoadEMF(); },
         .Slot = &LoadEMF},
        {.Name = "DeleteEMF",
         .Hint = QStringLiteral("Удалить знак"),
         .Key = QKeySequence(Qt::SHIFT | Qt::Key_D),
         .Enabled = withPlates,
         .Execute =
             [] {
                 // The post's currently selected plate is the one deleted.
                 if (TZnakItem *post = UsablePost())
                     post->DeletePlate(post->GetSelectedIndex());
                 EditorRefresh();
             },
         .Slot = &DeleteEMF},
        {.Name = "SaveEMF",
         .Hint = QStringLiteral("Записать метафайл"),
         .Enabled = withSelected,
         .Execute = [this] { DoSaveEMF(); },
         .Slot = &SaveEMF},
        {.Name = "MoveEMF",
         .Hint = QStringLiteral("Сдвиг знака"),
         .Key = QKeySequence(Qt::Key_Z),
         .Enabled = withPlates,
         .Execute =
             [this] {
                 const TEditorHost &h = EditorHost();
                 // Enters the move mode, where a right press picks a plate and a left drag moves
                 // it.
                 if (UsablePost() != nullptr && h.SetMouseMode)
                     h.SetMouseMode(MoveEMFMode);
             },
         .Slot = &MoveEMF},
        {.Name = "OrientSubItem",
         .Hint = QStringLiteral("Ориентация"),
         .Key = QKeySequence(Qt::Key_O),
         .Enabled = withSelected,
         .Execute = onPlate([](TEmfSubItem &p) { p.SetRotation(NextPlateRotation(p.Rotation())); }),
         .Slot = &OrientSubItem},
        {.Name = "ScaleEMF",
         .Hint = QStringLiteral("Изменить масштаб"),
         .Key = QKeySequence(Qt::SHIFT | Qt::Key_S),
         .Enabled = withSelected,
         .Execute =
             [] {
                 if (TEmfSubItem *plate = SelectedPlate())
                     EditScales<TEmfSubItem>({plate}, [plate] {
                         plate->Post().Points.SetChanged(true);
                         EditorRefresh();
                     });
             },
         .Slot = &ScaleEMF},
        {.Name = "EditEmfText",
         .Hint = QStringLiteral("Редактировать подпись"),
         .Key = QKeySequence(Qt::SHIFT | Qt::Key_T),
         .Enabled = withSelected,
         .Execute = onPlate([](TEmfSubItem &p) {
             Cp1251String typed;
             if (AskLabel(p.GetText(), typed))
                 p.SetText(typed);
         }),
         .Slot = &EditEmfText},
        {.Name = "TextAlign",
         .Hint = QStringLiteral("Позиция текста"),
         .Key = QKeySequence(Qt::SHIFT | Qt::Key_P),
         .Enabled = withSelected,
         .Execute = onPlate([](TEmfSubItem &p) {
             p.SetAlignment(NextSignAlignment(p.Alignment()));
             // The new alignment also becomes the default for plates loaded later.
             SignDefaultAlignment() = p.Alignment();
         }),
         .Slot = &TextAlign},
        {.Name = "ZnakReport",
         .Hint = QStringLiteral("Выдать таблицу"),
         .Key = QKeySequence(Qt::Key_F),
         .Image = "Report",
         .Enabled = [] { return AllPosts(EditorSelection()); },
         .Execute =
             [] { ShowTable(QStringLiteral("Отчет по дорожным знакам"), SignTable(EditorSelection())); },
         .Slot = &ZnakReport},
        {.Name = "ConvertToNewFormat",
         .Hint = QStringLiteral("Преобразовать в новый формат"),
         .Key = QKeySequence(Qt::Key_F),
         .Execute =
             [] {
                 TStreetStructure *s = EditorStreet();
                 if (s == nullptr)
                     return;
                 // The conversion adds new signs to the street and reports one row per post.
                 ShowTable(QStringLiteral("Отчет по преобразованию"), ConvertPosts(*s, EditorSelection()));
                 EditorRefresh();
             },
         .Slot = &ConvertToNewFormat},
    };
    MakeActionsFromRows(this, EditorCategory, actions);

    const TEditorHost &h = EditorHost();
    if (h.AddDrawListener)
        frameListener_ = h.AddDrawListener([](const TDxDrawParams &params) {
            if (TEmfSubItem *plate = SelectedPlate(); plate != nullptr && params.Renderer != nullptr)
                plate->DrawFrame(*params.Renderer);
        });
}

TZnakEditorModule::~TZnakEditorModule() {
    const TEditorHost &h = EditorHost();
    // The listener is removed on destruction, so the host no longer calls a lambda registered by a
    // module that no longer exists.
    if (frameListener_ != 0 && h.RemoveDrawListener)
        h.RemoveDrawListener(frameListener_);
}

void TZnakEditorModule::DoLoadEMF() {
    if (UsablePost() == nullptr)
        return;
    const QString file = PickSignFile();
    // The post is asked again: the picker is modal and the selection may have changed meanwhile.
    TZnakItem *post = UsablePost();
    if (file.isEmpty() || post == nullptr)
        return;
    // The plate is added before loading so the picture loads straight into it.
    TEmfSubItem *plate = post->AddPlate();
    try {
        plate->LoadFromFile(LocalName(file));
    } catch (const std::exception &e) {
        // A file that is no picture leaves no empty plate behind.
        post->DeletePlate(post->PlateCount() - 1);
        ShowLoadError(e);
        EditorRefresh();
        return;
    }
    Cp1251String name;
    // A file name the code page cannot hold leaves the plate with an empty name.
    if (!UserTextToCp1251(QFileInfo(file).fileName(), name))
        name = Cp1251String();
    plate->SetFileName(name);
    plate->SetAlignment(SignDefaultAlignment());
    // The new plate starts at its default position and becomes the selected plate, which the move
    // mode then acts on.
    plate->ResetOrigin();
    plate->Select();
    EditorRefresh();
    // Clicking MoveEMF puts the user straight into placing the new plate.
    if (MoveEMF != nullptr)
        MoveEMF->Click();
}

void TZnakEditorModule::DoSaveEMF() {
    TEmfSubItem *plate = SelectedPlate();
    if (plate == nullptr)
        return;
    const TMetafile *m = plate->Metafile();
    // Only a plate with library picture bytes can be written; for any other plate a warning is
    // shown.
    if (plate->LibIndex() == TSignPicture::Missing || m == nullptr || m->Bytes().empty()) {
        UserPrompts().ShowMessage(TPromptKind::Warning,
                                  QStringLiteral("Знака нет в библиотеке метафайлов: записывать нечего."));
        return;
    }
    TFileDialogRequest request;
    request.Mode = TFileDialogMode::Save;
    request.Title = QStringLiteral("Записать метафайл");
    request.Filter = QStringLiteral("Метафайлы|*.emf;*.wmf");
    request.DefaultExt = QStringLiteral("emf");
    // The save dialog starts from the last path remembered in the registry.
    request.FileName = ToQString(RegReadString(ModuleSection, LastSavedValue));
    QStringList files;
    if (!UserPrompts().ChooseFiles(request, files) || files.isEmpty())
        return;
    Cp1251String stored;
    // The path is remembered only if the code page can hold it, and the file is written either
    // way.
    if (Cp1251String::TryFromUtf8(files.front().toStdString(), stored))
        RegWriteString(ModuleSection, LastSavedValue, stored);
    try {
        // A write error is shown as a message instead of leaving the action with an exception.
        m->SaveToFile(LocalName(files.front()));
    } catch (const std::exception &e) {
        UserPrompts().ShowMessage(TPromptKind::Error, QStringLiteral("Не удалось записать метафайл: ") +
                                                          QString::fromUtf8(e.what()));
    }
}

void TZnakEditorModule::ChooseSupportKind() {
    const std::vector<TAbstractItem *> selection = EditorSelection();
    TZnakItem *post = selection.empty() ? nullptr : PostOf(selection.front());
    const std::vector<Cp1251String> &kinds = SupportKinds();
    // With no post or no kinds to offer, the editor is only refreshed.
    if (post == nullptr || kinds.empty()) {
        EditorRefresh();
        return;
    }
    QStringList items;
    int index = -1;
    for (const Cp1251String &k : kinds) {
        // The chooser opens on the first kind equal to the post's; with no match, index stays -1
        // and nothing is preselected.
        if (index < 0 && k == post->SupportKind())
            index = int(items.size());
        items << ToQString(k);
    }
    const bool ok =
        UserPrompts().SelectString(EditorPopupPosition(), QStringLiteral("Тип опоры"), items, index);
    // The selection is asked again after the modal chooser.
    const std::vector<TAbstractItem *> now = EditorSelection();
    // The choice is applied only on Ok, with an index in range, and while the same post is still
    // first in the selection, since the modal chooser may have let the selection change.
    if (ok && index >= 0 && index < int(kinds.size()) && !now.empty() && now.front() == post) {
        const Cp1251String chosen = kinds[std::size_t(index)];
        post->SetSupportKind(chosen);
        post->Points.SetChanged(true);
        // The question is asked only if more than one item was selected before the chooser. The
        // kind then goes to every other post in the current selection.
        if (selection.size() > 1 && UserPrompts().Ask(TPromptKind::Confirmation,
                                                      QStringLiteral("Установить для остальных выбранных?"),
                                                      TPromptButtons::YesNo) == TPromptAnswer::Yes)
            for (TAbstractItem *item : now)
                if (TZnakItem *other = PostOf(item); other != nullptr && other != post) {
                    other->SetSupportKind(chosen);
                    other->Points.SetChanged(true);
                }
    }
    EditorRefresh();
}

TReportTable TZnakEditorModule::SignTable(std::span<TAbstractItem *const> items) {
    TReportTable table = TReportTable::WithHeader(
        {Cp("Ось"), Cp("Сторона"), Cp("Координата"), Cp("Наименование"), Cp("Площадь"), Cp("ГоСТ"),
         Cp("Сп.установки"), Cp("Высота"), Cp("Примечание"), Cp("Статус")});
    for (TAbstractItem *item : items) {
        TZnakItem *post = PostOf(item);
        if (post == nullptr || post->Points.Count() < 3)
            continue;
        // A station of -1 marks a post without an axis or one whose point 0 does not project onto
        // its axis; the side is then left empty.
        double station = -1;
        Cp1251String side;
        if (TAbstractItem *axis = post->GetReferAxis()) {
            float t = 0, along = 0, offset = 0;
            // The station and side come from the post's point 0.
            if (axis->Points.Project(post->Points.GetPoint(0), t, along, offset)) {
                station = along;
                const auto *info = dynamic_cast<const TGuideAxisInfo *>(axis);
                // An offset that is no number counts as right.
                side = offset >= 0 ? (info ? info->GetLeftSideName() : DefaultLeftSideName())
                                   : (info ? info->GetRightSideName() : DefaultRightSideName());
            }
        }
        // The table has one row per plate. Each row repeats the post's axis, side, station,
        // support kind and caption, and has the post attached as its object.
        for (int i = 0; i < post->PlateCount(); ++i) {
            const TEmfSubItem &plate = *post->GetPlate(i);
            table.AddRow({post->GetReferAxisName(), side, Cp1251String(FormatFixed(station, 1)),
                          plate.GetDescription(), Cp1251String(FormatFixed(plate.GetArea(), 2)),
                          plate.GetSignNumber(), post->SupportKind(),
                          Cp1251String(FormatFixed(plate.AnchorHeight(), 1)), post->GetCaption(),
                          plate.Status()},
                         ItemRowObject(*post));
        }
    }
    return table;
}

namespace {

// The plate's picture into the new plate: by its bytes, as the library or its own; a plate whose library
// entry is missing keeps its library name.
void CopyPicture(const TEmfSubItem &plate, TRoadSignItem &sign) {
    // The plate's own file name is preferred, and the library name is used when it is empty.
    const Cp1251String name = plate.FileName().Empty() ? plate.LibName() : plate.FileName();
    const TMetafile *m = plate.Metafile();
    // Without library bytes the new sign gets only the library name and no picture.
    if (plate.LibIndex() == TSignPicture::Missing || m == nullptr || m->Bytes().empty()) {
        sign.SetLibraryName(plate.LibName());
        return;
    }
    // The bytes go through a memory stream named after the picture's name in UTF-8.
    TMemoryStream bytes(m->Bytes(), name.ToUtf8());
    sign.LoadFromMetafileStream(bytes, name);
}

TRoadSignItem &NewSign(TStreetStructure &street, TZnakItem &post) {
    // The sign is appended to the street's road-sign list. The reference dynamic_cast throws
    // std::bad_cast if that list returns another type.
    auto &sign = dynamic_cast<TRoadSignItem &>(*street.Lists(RoadSignTypeCode).AddNew());
    sign.SetGroupName(post.GroupName());
    sign.SetComment(post.Comment());
    sign.SetComment2(post.Comment2());
    // The post's own axis (not the street's main one it falls back to).
    sign.SetReferAxis(post.ReferAxis.Count() > 0 ? post.ReferAxis.Items(0) : nullptr);
    return sign;
}

} // namespace

TReportTable TZnakEditorModule::ConvertPosts(TStreetStructure &street,
                                             std::span<TAbstractItem *const> items) {
    TReportTable table = TReportTable::WithHeader({Cp("Результат")});
    for (TAbstractItem *item : items) {
        TZnakItem *post = PostOf(item);
        if (post == nullptr)
            continue;
        // Posts with other than exactly three points are listed as errors and not converted.
        if (post->Points.Count() != 3) {
            table.AddRow({Cp("Ошибка, нет трех точек в исходном объекте")}, ItemRowObject(*post));
            continue;
        }
        const TXYZ p0 = post->Points.GetPoint(0), p1 = post->Points.GetPoint(1),
                   p2 = post->Points.GetPoint(2);
        TRoadSignItem *previous = nullptr;
        for (int i = 0; i < post->PlateCount(); ++i) {
            const TEmfSubItem &plate = *post->GetPlate(i);
            TRoadSignItem &sign = NewSign(street, *post);
            const TXYZ at = plate.GetWorldPosition();
            // Each new sign's point 0 is its plate's world position.
            sign.Points.InsertNewPoint(0, at);
            if (previous == nullptr) {
                // The first sign takes the post's geometry moved with the plate. Point 1 is p1
                // shifted by at − p2, and point 2 is p0 unchanged. For example, p2 (10,0,0), p1
                // (10,5,0) and at (11,0,2) give point 1 = (11,5,2).
                sign.Points.InsertNewPoint(
                    1, {p1.x + (at.x - p2.x), p1.y + (at.y - p2.y), p1.z + (at.z - p2.z)});
                sign.Points.InsertNewPoint(2, p0);
            } else {
                // Each later sign takes the previous sign's point 0 record as its point 1, so the
                // signs form a chain.
                sign.Points.Insert(1, previous->Points.PointRec(0));
            }
            CopyPicture(plate, sign);
            sign.SetTextAlign(plate.Alignment());
            sign.SetScale(plate.Scale());
            sign.SetOrientation(plate.Rotation());
            sign.SetLabel(plate.GetText());
            // The label starts as the plate text. If the sign's number, read after that label is
            // set, differs from the plate's number, the plate's number replaces the label.
            if (sign.GetSignNumber() != plate.GetSignNumber())
                sign.SetLabel(plate.GetSignNumber());
            sign.Points.SetChanged(true);
            // previous is left pointing at this sign so the next plate's sign links to it.
            previous = &sign;
        }
        // The system's own text, spelling and all.
        table.AddRow(
            {Cp("Преобразован, количетво новых = ") + Cp1251String(std::to_string(post->PlateCount()))},
            ItemRowObject(*post));
    }
    return table;
}

// ---- Plates of the second kind

std::vector<TRoadSignItem *> TRoadSignEditorModule::SelectedSigns() {
    std::vector<TRoadSignItem *> out;
    for (TAbstractItem *i : EditorSelection())
        if (auto *sign = dynamic_cast<TRoadSignItem *>(i))
            out.push_back(sign);
    return out;
}

bool TRoadSignEditorModule::CheckContext(const IContextSelection &selection) {
    return FocusedIsA<TRoadSignItem>(selection) && AllSelectedOfOneType(selection);
}

namespace {

// The one selected plate (nullptr with another selection).
TRoadSignItem *OneSign() {
    const std::vector<TAbstractItem *> s = EditorSelection();
    // Any selection other than exactly one road sign gives nullptr.
    return s.size() == 1 ? dynamic_cast<TRoadSignItem *>(s.front()) : nullptr;
}

} // namespace

TRoadSignEditorModule::TRoadSignEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("RoadSignEditorModule"));
    const auto one = [] { return OneSign() != nullptr; };
    const TActionRow actions[] = {
        {.Name = "LoadEMF",
         .Key = QKeySequence(Qt::SHIFT | Qt::Key_L),
         .Enabled = one,
         .Execute =
             [] {
                 // The selection is checked before the picker and again after it, since the picker
                 // is modal and the selection may change meanwhile.
                 if (OneSign() == nullptr)
                     return;
                 const QString file = PickSignFile();
                 TRoadSignItem *sign = OneSign();
                 if (file.isEmpty() || sign == nullptr)
                     return;
                 try {
                     sign->LoadFromFile(LocalName(file));
                 } catch (const std::exception &e) {
                     // A load error is shown as a message, and the refresh still runs.
                     ShowLoadError(e);
                 }
                 EditorRefresh();
             },
         .Slot = &LoadEMF},
        {.Name = "Orient",
         .Hint = QStringLiteral("Ориентация"),
         .Key = QKeySequence(Qt::Key_O),
         .Enabled = one,
         .Execute =
             [] {
                 // The orientation steps through NextRoadSignOrientation.
                 if (TRoadSignItem *sign = OneSign())
                     sign->SetOrientation(NextRoadSignOrientation(sign->Orientation()));
                 EditorRefresh();
             },
         .Slot = &Orient},
        {.Name = "ScaleEMF",
         .Execute = [] { EditScales<TRoadSignItem>(SelectedSigns(), [] { EditorRefresh(); }); },
         .Slot = &ScaleEMF},
        {.Name = "AlignText",
         .Key = QKeySequence(Qt::SHIFT | Qt::Key_P),
         .Execute =
             [] {
                 const std::vector<TRoadSignItem *> signs = SelectedSigns();
                 if (signs.empty())
                     return;
                 // The next alignment is taken from the first sign and set on all of them, so a
                 // mixed selection ends up uniform; it also becomes the default.
                 const uint8_t next = NextSignAlignment(signs.front()->TextAlign());
                 for (TRoadSignItem *sign : signs)
                     sign->SetTextAlign(next);
                 SignDefaultAlignment() = next;
                 EditorRefresh();
             },
         .Slot = &AlignText},
        {.Name = "EditText",
         .Hint = QStringLiteral("Редактировать подпись"),
         .Enabled = one,
         .Execute =
             [] {
                 TRoadSignItem *sign = OneSign();
                 Cp1251String typed;
                 // The label is set only if the same sign is still the single selection after the
                 // modal dialog.
                 if (sign != nullptr && AskLabel(sign->Label(), typed) && OneSign() == sign)
                     sign->SetLabel(typed);
                 EditorRefresh();
             },
         .Slot = &EditText},
        {.Name = "SelectAncConnected",
         .Hint = QStringLiteral("Выбрать все связанные"),
         .Key = QKeySequence(Qt::CTRL | Qt::Key_A),
         .Enabled = one,
         .Execute =
             [] {
                 TRoadSignItem *sign = OneSign();
                 TStreetStructure *street = EditorStreet();
                 if (sign == nullptr || street == nullptr)
                     return;
                 // A sign without a chain root counts as its own root.
                 TRoadSignItem *root = sign->GetChainRoot();
                 if (root == nullptr)
                     root = sign;
                 std::vector<TRoadSignItem *> chain;
                 root->CollectChain(chain);
                 // The selection is replaced: the root first, then each other sign of the chain,
                 // with the root skipped if CollectChain lists it.
                 street->Selection().Clear();
                 street->Selection().AddItem(root);
                 for (TRoadSignItem *s : chain)
                     if (s != root)
                         street->Selection().AddItem(s);
                 EditorRefresh();
             },
         .Slot = &SelectAncConnected},
    };
    MakeActionsFromRows(this, EditorCategory, actions);
}
