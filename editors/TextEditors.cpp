/*
 * Builds three property editors, each of which applies only when every selected item is of its one
 * type. Text labels get rows for text, font, drawing mode, colour and size, plus actions to edit
 * the text, set the alignment, turn the labels and list them in a table. Road texts get a text
 * row, and painted signs get a row that picks the sign from a sorted list of glyph names. Edits go
 * to the first selected label and, where the user agrees, to the others; each changed item has its
 * points marked changed and the editor is refreshed.
 */
#include "editors/TextEditors.h"

#include "engine/Cp1251Qt.h"
#include "model/AxisSpan.h"
#include "model/ItemTypeCodes.h"
#include "model/StreetStructure.h"
#include "objects/RazmetGlyphs.h"
#include "objects/RazmetText.h"
#include "objects/TextLabelItem.h"
#include "shell/UserPrompts.h"

#include <algorithm>

namespace {

const QString InfoCategory = QStringLiteral("Info");
const QString EditorCategory = QStringLiteral("Редактор");
// The text lines word their question with a blank before the mark and after it.
const QString SpacedQuestion = QStringLiteral("Установить для остальных выбранных ? ");
// Only the text label's value rows are drawn in this colour; the road-text and sign rows are not.
const QColor Blue(0, 0, 255);

std::vector<TTextLabelItem *> SelectedLabels() {
    std::vector<TTextLabelItem *> out;
    for (TAbstractItem *i : EditorSelection())
        if (auto *l = dynamic_cast<TTextLabelItem *>(i))
            out.push_back(l);
    return out;
}

bool Asked(const QString &question) {
    return UserPrompts().Ask(TPromptKind::Confirmation, question, TPromptButtons::YesNo) ==
           TPromptAnswer::Yes;
}

void Changed(TAbstractItem &item) {
    // Every edit in this file ends with this mark on the item's points.
    item.Points.SetChanged(true);
}

TItemLineSpec TextLine(TItemLineSpec spec, const QString &dialog) {
    spec = spec.Clicks(TClickKind::EditString, dialog).Asks(TApplyQuestion::AfterOk, SpacedQuestion);
    // The refresh runs before the question so the first item's new text is already on screen when
    // the user is asked about the others.
    spec.RefreshBeforeQuestion = true;
    return spec;
}

} // namespace

bool AllSelectedHaveType(const IContextSelection &selection, int code) {
    TItemTypeSet only;
    only.Include(code);
    // Comparing the whole type set makes both an empty selection and any mix with another type
    // fail.
    return selection.SelectedCount() > 0 && selection.SelectedTypes() == only;
}

// ---- Text labels

TTextLabelEditorModule::TTextLabelEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("TextLabelEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    // The slots follow the order LineSpecs returns (text, font, outline, colour, size); a row
    // added there needs its slot added here at the same place.
    TInfoStringAction **lineSlots[] = {&TextInfo, &FontInfo, &OutLineInfo, &ColorInfo, &SizeInfo};
    for (std::size_t i = 0; i < specs.size(); ++i)
        MakeInfoFromRow(this, InfoRowOf(specs[i], lineSlots[i]));
    // The TextEdit action reuses the text row's own spec, so the E key edits exactly as a click on
    // that row does, question included.
    const TItemLineSpec text = specs[0];
    const TActionRow rows[] = {
        {.Name = "TextEdit",
         .Hint = QStringLiteral("текст"),
         .Key = QKeySequence(Qt::Key_E),
         .Image = "TextEdit",
         .Enabled = [] { return AllSelectedAre<TTextLabelItem>(); },
         .Execute = [text] { EditLine(text); },
         .Slot = &TextEdit},
        {.Name = "AlignEditor",
         .Image = "TextAlign",
         .Enabled = [] { return AllSelectedAre<TTextLabelItem>(); },
         .Execute = [] { EditAlign(); },
         .Slot = &AlignEditor},
        {.Name = "TextRot90",
         .Hint = QStringLiteral("Вращение"),
         .Image = "TextRot90",
         .Enabled = [] { return AllSelectedAre<TTextLabelItem>(); },
         .Execute = [] { TurnLabels(); },
         .Slot = &TextRot90},
        {.Name = "TextLabelReport",
         .Hint = QStringLiteral("Таблица"),
         .Image = "Report",
         .Enabled = [] { return AllSelectedAre<TTextLabelItem>(); },
         .Execute = [] { ShowItemReport(ReportSpec()); },
         .Slot = &TextLabelReport},
    };
    MakeActionsFromRows(this, EditorCategory, rows);
}

bool TTextLabelEditorModule::CheckContext(const IContextSelection &selection) {
    return AllSelectedHaveType(selection, TextLabelTypeCode);
}

std::vector<TItemLineSpec> TTextLabelEditorModule::LineSpecs() {
    using T = TTextLabelItem;
    TItemLineSpec text =
        TextLine(ItemLine<T>("TextInfo", InfoCategory, QStringLiteral("Текст"), Field(&T::Text, &T::SetText))
                     .Coloured(Blue),
                 QStringLiteral("Надпись"));
    TItemLineSpec font =
        ItemLine<T>("FontInfo", InfoCategory, QStringLiteral("Шрифт"), Field(&T::FontName, &T::SetFontName))
            .Coloured(Blue);
    // The font row skips the generic editing of its field: a click opens the font dialog through
    // EditFont, which also carries the style.
    font.OnClick = [] { EditFont(); };
    const TItemLineSpec outline =
        ItemLine<T>("OutLineInfo", InfoCategory, QStringLiteral("Прорисовка"),
                    Field(&T::Outline, &T::SetOutline))
            .Coloured(Blue)
            .Chooses({QStringLiteral("Заливка"), QStringLiteral("Контур")}, QStringLiteral("Прорисовка"))
            .Asks(TApplyQuestion::AfterOk, SpacedQuestion);
    const TItemLineSpec colour =
        ColourLine<T>("ColorInfo", InfoCategory, QStringLiteral("Цвет"), Field(&T::Color, &T::SetColor))
            .Coloured(Blue);
    const TItemLineSpec size =
        ItemLine<T>("SizeInfo", InfoCategory, QStringLiteral("Размер"), Field(&T::Size, &T::SetSize))
            .Coloured(Blue)
            .Shows(FixedFormat(0, 3))
            .Clicks(TClickKind::EditInteger, QStringLiteral("Размер текста"))
            // A label of size 0 or less has no height to draw or pick.
            .Refuses(RefuseBelow(1, QStringLiteral("Размер текста должен быть не меньше 1.")));
    return {text, font, outline, colour, size};
}

void TTextLabelEditorModule::EditFont() {
    const std::vector<TTextLabelItem *> labels = SelectedLabels();
    if (labels.empty())
        return;
    // The dialog starts from the first selected label's face and style, and only that label is
    // changed before the question.
    TTextLabelItem &focused = *labels.front();
    QString family = ToQString(focused.FontName());
    uint8_t style = focused.Style();
    Cp1251String name;
    // A face whose name the code page cannot hold could never be stored and found again.
    if (UserPrompts().ChooseFont(family, style) && UserTextToCp1251(family, name)) {
        focused.SetFontName(name);
        focused.SetStyle(style);
        Changed(focused);
        if (labels.size() > 1) {
            // Refreshed before asking so the first label already shows its new font while the
            // question is open.
            EditorRefresh();
            if (Asked(SpacedQuestion))
                for (std::size_t i = 1; i < labels.size(); ++i) {
                    labels[i]->SetFontName(name);
                    labels[i]->SetStyle(style);
                    Changed(*labels[i]);
                }
        }
    }
    EditorRefresh();
}

void TTextLabelEditorModule::EditAlign() {
    const std::vector<TTextLabelItem *> labels = SelectedLabels();
    if (labels.empty())
        return;
    uint8_t align = labels.front()->Align();
    // A cancelled dialog returns before any change or refresh.
    if (!UserPrompts().ChooseAlignment(QStringLiteral("Привязка"), EditorPopupPosition(), align))
        return;
    labels.front()->SetAlign(align);
    Changed(*labels.front());
    if (labels.size() > 1 && Asked(QStringLiteral("Установить для остальных выбранных?")))
        for (TTextLabelItem *l : labels) {
            l->SetAlign(align);
            Changed(*l);
        }
    EditorRefresh();
}

void TTextLabelEditorModule::TurnLabels() {
    for (TTextLabelItem *l : SelectedLabels()) {
        // Only a label of exactly two points has a direction to turn; the first label with any
        // other count ends the walk.
        if (l->Points.Count() != 2)
            break;
        const TXYZ p0 = l->Points.GetPoint(0);
        const TXYZ along = VectorFromTo(p0, l->Points.GetPoint(1));
        // The second point becomes the first plus VectorPerpLeft of the old direction, so the
        // label turns about its first point, and each press turns it again.
        l->Points.SetPoint(1, VectorAdd(p0, VectorPerpLeft(along)));
        Changed(*l);
    }
    // Also after a label that stopped the walk: the ones before it have turned.
    EditorRefresh();
}

TReportSpec TTextLabelEditorModule::ReportSpec() {
    return {QStringLiteral("Таблица надписей"),
            {Cp("Ось"), Cp("Сторона"), Cp("По оси"), Cp("От оси"), Cp("Текст"), Cp("Примечание")},
            [](TAbstractItem &i) { return i.Active && IsA<TTextLabelItem>(i); },
            [](TAbstractItem &i) -> std::vector<Cp1251String> {
                // A label without points, or one whose point PointPlaceOnAxis cannot place, gets
                // the default TPointPlace, so its side, station and offset cells come from an
                // empty place.
                std::optional<TPointPlace> place;
                if (i.Points.Count() > 0)
                    place = PointPlaceOnAxis(i, i.Points.GetPoint(0));
                const TPointPlace p = place.value_or(TPointPlace{});
                // The cells follow the six headings in order.
                return {i.GetReferAxisName(),
                        p.Side,
                        StationText(p.Station),
                        StationText(p.Offset),
                        dynamic_cast<TTextLabelItem &>(i).Text(),
                        i.GetCaption()};
            }};
}

// ---- Road texts

TRazmetTextModule::TRazmetTextModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("RazmetTextModule"));
    MakeInfoFromRow(this, InfoRowOf(LineSpec(), &TextInfo));
}

bool TRazmetTextModule::CheckContext(const IContextSelection &selection) {
    return AllSelectedHaveType(selection, RazmetTextTypeCode);
}

TItemLineSpec TRazmetTextModule::LineSpec() {
    using T = TRazmetTextItem;
    // Road texts reuse the label's text editing with their own dialog caption; they have no font,
    // colour or size rows.
    return TextLine(
        ItemLine<T>("TextInfo", InfoCategory, QStringLiteral("Текст"), Field(&T::Text, &T::SetText)),
        QStringLiteral("Текст разметки"));
}

// ---- Painted signs

TRazmetZnakEditorModule::TRazmetZnakEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("RazmetZnakEditorModule"));
    MakeInfoFromRow(this, InfoRowOf(LineSpec(), &TextInfo));
}

bool TRazmetZnakEditorModule::CheckContext(const IContextSelection &selection) {
    return AllSelectedHaveType(selection, RazmetZnakTypeCode);
}

TItemLineSpec TRazmetZnakEditorModule::LineSpec() {
    using T = TRazmetZnakItem;
    // The sign is picked from a list, and, as in the text rows, the question about the other
    // selected signs comes after Ok.
    TItemLineSpec spec = ItemLine<T>("TextInfo", InfoCategory, QStringLiteral("ГОСТ знака"),
                                     Field(&T::SignName, &T::SetSignName))
                             .Clicks(TClickKind::SelectString, QStringLiteral("ГОСТ знака"))
                             .Asks(TApplyQuestion::AfterOk, SpacedQuestion);
    spec.Choices = [](TAbstractItem &) {
        std::vector<Cp1251String> names = RazmetZnakGlyphNames();
        // stable_sort keeps names that CompareText rates equal in the order RazmetZnakGlyphNames
        // gave them.
        std::stable_sort(names.begin(), names.end(),
                         [](const Cp1251String &a, const Cp1251String &b) { return CompareText(a, b) < 0; });
        QStringList out;
        for (const Cp1251String &n : names)
            out << ToQString(n);
        return out;
    };
    return spec;
}
