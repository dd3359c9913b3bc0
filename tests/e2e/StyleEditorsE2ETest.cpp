// The label, style, marking-table and summary editors in the real window: a street with a label, a tiled
// figure, a line marking and road ways with categories. The label's text, alignment and quarter turn change
// its glyphs and its table shows; a new period of the fill style shows on the plan while its dialog is open,
// Cancel brings back the picture and the mark, Ok keeps the change and marks the street; a marking type added
// in "Параметры разметки" leaves the markings drawn; "Сводка" lists the areas; F2 saves what the window
// holds.
#include "e2e/E2ESupport.h"
#include "editors/LnRazmetParamsForm.h"
#include "editors/StreetInfoForm.h"
#include "editors/StyleLibraryForms.h"
#include "editors/TextEditors.h"
#include "engine/Cp1251Qt.h"
#include "model/DesignLibs.h"
#include "objects/DesignFigure.h"
#include "objects/LineRazmetItem.h"
#include "objects/RoadWay.h"
#include "objects/TextLabelItem.h"
#include "platform/gdi/Bitmap.h"
#include "shell/DrawBox.h"
#include "shell/FloatSpinEdit.h"
#include "shell/ItemsControl.h"
#include "shell/StreetTableForm.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

using namespace e2etest;

// A control of a window by its name.
template <class W> W *Child(QObject &window, const char *name) {
    return window.findChild<W *>(QString::fromLatin1(name));
}

void WriteStyledStreet(const std::string &fileName) {
    TStreetStructure street;
    auto *road = dynamic_cast<TRoadWayItem *>(
        MakeItem(street, RoadWayTypeCode, {{100, 50, 0}, {160, 50, 0}, {160, 62, 0}, {100, 62, 0}}));
    road->SetPasspCategory(Cp("Б"));
    auto *road2 = dynamic_cast<TRoadWayItem *>(
        MakeItem(street, RoadWayTypeCode, {{160, 50, 0}, {170, 50, 0}, {170, 62, 0}, {160, 62, 0}}));
    road2->SetPasspCategory(Cp("В"));
    TDsnFigDef *tiles = street.FigDefs().Add();
    tiles->Name = Cp("плитка");
    tiles->PeriodX = 6;
    tiles->PeriodY = 6;
    TBitmap b(8, 8, TPixelFormat::pf24bit);
    b.Fill(0xFFFFFFFFu);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            b.SetPixel(x, y, 0xFF2040C0u);
    tiles->Bitmap.Assign(b);
    street.FigDefs().PublishBatches(street);
    auto *figure = dynamic_cast<TDesignFigureItem *>(
        MakeItem(street, DesignFigureTypeCode, {{100, 30, 0}, {130, 30, 0}, {130, 45, 0}, {100, 45, 0}}));
    figure->SetStyleName(Cp("плитка"));
    auto *marking =
        dynamic_cast<TLineRazmetItem *>(MakeItem(street, LineRazmetTypeCode, {{100, 47, 0}, {160, 47, 0}}));
    marking->SetGost(Cp("1.1"));
    auto *label =
        dynamic_cast<TTextLabelItem *>(MakeItem(street, TextLabelTypeCode, {{110, 20, 0}, {111, 20, 0}}));
    label->SetText(Cp("Выезд"));
    label->SetSize(48);
    street.SaveToFile(fileName);
}

// The menu bar's entry reached through the captions a user reads, or nullptr.
QAction *MenuPath(TMainForm &form, std::initializer_list<QString> captions) {
    QWidget *menu = form.findChild<QMenuBar *>(QStringLiteral("MainMenu"));
    QAction *found = nullptr;
    for (const QString &caption : captions) {
        if (!menu)
            return nullptr;
        const QList<QAction *> actions = menu->actions();
        auto it =
            std::find_if(actions.begin(), actions.end(), [&](QAction *a) { return a->text() == caption; });
        if (it == actions.end())
            return nullptr;
        found = *it;
        menu = found->menu();
    }
    return found;
}

int Differing(const TPicture &a, const TPicture &b) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.Rows.size() && i + 3 < b.Rows.size(); i += 4)
        n += a.Rows[i] != b.Rows[i] || a.Rows[i + 1] != b.Rows[i + 1] || a.Rows[i + 2] != b.Rows[i + 2];
    return n;
}

// Runs `inside` on the modal dialog the action opens, once it shows.
template <class TDialog> void WithDialog(QAction *action, const std::function<void(TDialog &)> &inside) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(
            WaitUntil([] { return qobject_cast<TDialog *>(QApplication::activeModalWidget()) != nullptr; }));
        inside(*qobject_cast<TDialog *>(QApplication::activeModalWidget()));
        ran = true;
    });
    action->trigger();
    EXPECT_TRUE(ran);
}

class StyleEditorsE2E : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        street_ = dir_.File("Styled.zrv");
        WriteStyledStreet(street_);
    }
    std::string street_;
};

TEST_F(StyleEditorsE2E, LabelsStylesMarkingTableAndSummary) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    auto *drawBox = form.findChild<TDrawBox *>(QStringLiteral("DrawBox"));
    ASSERT_NE(drawBox, nullptr);
    ASSERT_TRUE(OpenStreetInWindow(startUp, street_));
    TStreetStructure &street = form.CurrentStreet();
    auto *label = dynamic_cast<TTextLabelItem *>(street.Lists(TextLabelTypeCode).Items(0));
    ASSERT_NE(label, nullptr);
    const auto settle = [&] {
        form.RefreshAll();
        return WaitUntil([&] { return !form.NeedRedraw(); });
    };

    // P (point items) and a right click on the label's foot; "Текст" with "Въезд": the glyphs change.
    TItemsControlModule *items = TItemsControlModule::Instance();
    QTest::keyClick(drawBox, Qt::Key_P);
    QTest::mouseClick(drawBox, Qt::RightButton, Qt::NoModifier, PlanPixel(form, {110, 20, 0}));
    ASSERT_EQ(items->Selection(), std::vector<TAbstractItem *>{label});
    ASSERT_TRUE(settle());
    const TPicture first = Picture(form);
    prompts_.EnterText(QStringLiteral("Въезд"));
    ASSERT_TRUE(ClickInfoLine(form, QStringLiteral("Текст")));
    EXPECT_EQ(label->Text(), Cp("Въезд"));
    ASSERT_TRUE(settle());
    EXPECT_GT(Differing(first, Picture(form)), 10) << "the glyphs of the new text";

    TTextLabelEditorModule *module = nullptr;
    for (TContextDataModule *m : LiveContextModules())
        if (auto *t = qobject_cast<TTextLabelEditorModule *>(m))
            module = t;
    ASSERT_NE(module, nullptr);
    TFloatingAction::UpdateAll();
    prompts_.Align(2);
    module->AlignEditor->Click();
    EXPECT_EQ(label->Align(), 2);
    ASSERT_TRUE(settle());
    const TPicture unturned = Picture(form);
    module->TextRot90->Click();
    // A quarter turn about the foot: the direction point stands a metre above or below it.
    const TXYZ tip = label->Points.GetPoint(1);
    EXPECT_NEAR(tip.x, 110, 1e-3);
    EXPECT_NEAR(std::abs(tip.y - 20), 1, 1e-3);
    ASSERT_TRUE(settle());
    EXPECT_GT(Differing(unturned, Picture(form)), 10) << "the glyphs turn with the label";
    module->TextLabelReport->Click();
    ASSERT_FALSE(TStreetTableForm::All().empty());
    TStreetTableForm *table = TStreetTableForm::All().back();
    EXPECT_EQ(table->windowTitle(), QStringLiteral("Таблица надписей"));
    EXPECT_EQ(table->Table().Columns()[4], Cp("Текст"));
    delete table;

    // The fill styles: a new period shows at once; Cancel brings back the picture and the mark.
    items->ClearSelection();
    QAction *figStyles = MenuPath(form, {QStringLiteral("Улица"), QStringLiteral("Прорисовка"),
                                         QStringLiteral("Стили оформительских фигур")});
    ASSERT_NE(figStyles, nullptr);
    ASSERT_TRUE(figStyles->isEnabled());
    ASSERT_TRUE(settle());
    street.ClearModified();
    const TPicture before = Picture(form);
    WithDialog<TFigDefsEditorForm>(figStyles, [&](TFigDefsEditorForm &dialog) {
        dialog.Select(0);
        Child<TFloatSpinEdit>(dialog, "PeriodXEdit")->setText(QStringLiteral("2"));
        ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
        EXPECT_GT(Differing(before, Picture(form)), 50)
            << "the tiles follow the period while the dialog is open";
        EXPECT_TRUE(street.Modified());
        dialog.reject();
    });
    ASSERT_TRUE(settle());
    EXPECT_EQ(Differing(before, Picture(form)), 0);
    EXPECT_FALSE(street.Modified());
    WithDialog<TFigDefsEditorForm>(figStyles, [&](TFigDefsEditorForm &dialog) {
        dialog.Select(0);
        Child<TFloatSpinEdit>(dialog, "PeriodXEdit")->setText(QStringLiteral("3"));
        dialog.accept();
    });
    EXPECT_TRUE(street.Modified());
    EXPECT_EQ(street.FigDefs().Items(0)->PeriodX, 3.0f);

    // A marking type added: the markings still draw.
    ASSERT_TRUE(settle());
    const TPicture withMarking = Picture(form);
    ASSERT_EQ(PlanColour(form, {140, 47, 0}), 0xFEFEFEu) << "the marking's white paint";
    street.ClearModified();
    const size_t types = street.GetLnRazmetParams().size();
    ASSERT_GT(types, 0u);
    prompts_.Input(QStringLiteral("1.1 своя"));
    WithDialog<TLnRazmetParamsForm>(
        MenuPath(form, {QStringLiteral("Улица"), QStringLiteral("Параметры разметки")}),
        [&](TLnRazmetParamsForm &dialog) {
            dialog.Select(0);
            dialog.AddLine();
            dialog.accept();
        });
    EXPECT_EQ(street.LnParams().size(), types + 1);
    EXPECT_TRUE(street.Modified());
    ASSERT_TRUE(settle());
    EXPECT_EQ(Differing(withMarking, Picture(form)), 0) << "the marking draws as before";
    EXPECT_EQ(PlanColour(form, {140, 47, 0}), 0xFEFEFEu);

    // "Сводка" lists the areas by category.
    WithDialog<TStreetInfoForm>(
        MenuPath(form, {QStringLiteral("Улица"), QStringLiteral("Сводка")}), [&](TStreetInfoForm &dialog) {
            const QString text = Child<QPlainTextEdit>(dialog, "CommonInfoMemo")->toPlainText();
            EXPECT_TRUE(text.contains(QStringLiteral("     Б   720.0"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("     В   120.0"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("     Итого   840.0"))) << text.toStdString();
            dialog.reject();
        });
    EXPECT_TRUE(form.grab().save(BuildFile("e2e-style-editors.png")));

    // F2, and the file reads back to the street in the window.
    QTest::keyClick(drawBox, Qt::Key_F2);
    ASSERT_FALSE(street.Modified());
    std::unique_ptr<TStreetStructure> back = sptest::LoadBytes(sptest::ReadFileBytes(street_));
    EXPECT_EQ(SaveBytes(*back), SaveBytes(street));
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join(QLatin1Char('\n')).toStdString();
}

} // namespace
