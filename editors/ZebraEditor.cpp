/*
 * Builds the zebra editor module: LineSpecs describes a width line and a yellow-background line,
 * and the constructor turns each into an info action stored in ZebraWidthAction and
 * ZebraBkgAction. CheckContext decides when the module applies. The width line is edited as a
 * single, refused below zero, and its question comes after Ok or Cancel; the background line is a
 * choice between two answers.
 */
#include "editors/ZebraEditor.h"

#include "engine/Cp1251Qt.h"
#include "model/ItemTypeCodes.h"
#include "objects/ZebraItem.h"

#include <cmath>
#include <limits>

namespace {

const QString ZebraCategory = QStringLiteral("Зебра");
const QString Yes = QStringLiteral("Да"), No = QStringLiteral("Нет");

} // namespace

TZebraEditorModule::TZebraEditorModule(QObject *parent) : TContextDataModule(parent) {
    setObjectName(QStringLiteral("ZebraEditorModule"));
    const std::vector<TItemLineSpec> specs = LineSpecs();
    // specs[0] and specs[1] depend on the order LineSpecs returns; swapping it there would bind
    // each line to the other action.
    MakeInfoFromRow(this, InfoRowOf(specs[0], &ZebraWidthAction));
    MakeInfoFromRow(this, InfoRowOf(specs[1], &ZebraBkgAction));
}

bool TZebraEditorModule::CheckContext(const IContextSelection &selection) {
    TItemTypeSet zebras;
    zebras.Include(ZebraTypeCode);
    // Set equality rejects a mixed selection even when the focused item is a zebra.
    return FocusedIsA<TZebraItem>(selection) && selection.SelectedTypes() == zebras;
}

std::vector<TItemLineSpec> TZebraEditorModule::LineSpecs() {
    using T = TZebraItem;
    const QString widthCaption = QStringLiteral("Ширина зебры");
    TItemLineSpec width =
        ItemLine<T>("ZebraWidthAction", ZebraCategory, widthCaption, Field(&T::Width))
            .Shows(FixedFormat(1, 3))
            .Clicks(TClickKind::EditSingle, widthCaption)
            .Asks(TApplyQuestion::AfterOkOrCancel)
            // A negative width would paint negative areas (the editor reads only finite singles).
            .Refuses(RefuseBelow(0, QStringLiteral("Недопустимая ширина зебры.")));
    width.CompareShown = true;
    // The width line holds for a selection of zebras only (the module sees to that).
    width.Validity = TLineValidity::Always;
    const TItemLineSpec background =
        ItemLine<T>("ZebraBkgAction", ZebraCategory, QStringLiteral("Желтый фон"),
                    Field(&T::YellowBackground))
            .Chooses({No, Yes}, QStringLiteral("Жёлтый фон"))
            .Asks(TApplyQuestion::AfterOk, QStringLiteral("Установить для остальных выбранных ? "));
    // The constructor reads this order by index.
    return {width, background};
}
