// The main window without a display: refresh and its listeners, mouse modes that lose their context, the
// two drawers and the F4 shortcut, the street tabs and the save actions, the info grid's layout, the
// groups menu, and the settings the window keeps.
#include "ShellTestSupport.h"

#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "model/ItemTypeCodes.h"
#include "model/ItemTypes.h"
#include "shell/ContextModules.h"
#include "shell/InfoGrid.h"
#include "shell/InfoStringActions.h"
#include "shell/MainForm.h"
#include "shell/StreetsHolder.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>

namespace {

// Each test gets a fresh streets holder and a main window built on it; the form is made from
// `*holder_`, so it must come after the holder and go before it.
class MainFormTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        holder_ = std::make_unique<TStreetsHolderModule>();
        form_ = std::make_unique<TMainForm>(*holder_);
    }
    // The form is reset before the holder it was built from. `RunDeferredDeletes` then runs any
    // deletions the widgets queued, before the base fixture tears down.
    void TearDown() override {
        form_.reset();
        holder_.reset();
        shelltest::RunDeferredDeletes();
        ShellTest::TearDown();
    }
    // Finds a child of the form by object name and type. It gives nullptr when no such child
    // exists, which is why the tests assert on the result before using it.
    template <class T> T *Child(const char *name) const {
        return form_->findChild<T *>(QString::fromLatin1(name));
    }

    std::unique_ptr<TStreetsHolderModule> holder_;
    std::unique_ptr<TMainForm> form_;
};

// A refresh calls the update listeners as the list stood when the pass began. Changes made by a
// listener during the pass take effect only from the next pass.
TEST_F(MainFormTest, UpdateListenersSeeOnePassOfTheListAsItStood) {
    struct TListener {
        MainFormTest *Test;
        int Calls = 0;
        std::function<void()> During;
        void Update() {
            ++Calls;
            if (During)
                During();
        }
    };
    TListener a{this, 0, {}}, b{this, 0, {}}, late{this, 0, {}};
    form_->UpdateListeners.Add(&a, &TListener::Update);
    form_->UpdateListeners.Add(&b, &TListener::Update);
    // a removes b and adds another: in this pass b is not called and the new one is not either.
    a.During = [&] {
        form_->UpdateListeners.Remove(&b, &TListener::Update);
        form_->UpdateListeners.Add(&late, &TListener::Update);
    };
    form_->RefreshAll();
    EXPECT_EQ(a.Calls, 1);
    EXPECT_EQ(b.Calls, 0);
    EXPECT_EQ(late.Calls, 0);
    // With `a` no longer changing the list, the second refresh reaches `late` once, and `b` stays
    // removed.
    a.During = nullptr;
    form_->RefreshAll();
    EXPECT_EQ(late.Calls, 1);
    // The listeners live on the stack, so they are taken off the form's list before the test
    // returns.
    form_->UpdateListeners.RemoveObject(&a);
    form_->UpdateListeners.RemoveObject(&late);
    // After a refresh the form reports that it needs a redraw.
    EXPECT_TRUE(form_->NeedRedraw());
}

TEST_F(MainFormTest, AModeWhoseContextFailsIsDroppedByTheRefresh) {
    TMouseEvents mode;
    bool valid = true;
    // `RefreshAll` asks the current mode to check its context through this callback; a false
    // answer makes the form drop the mode, so `MouseMode` becomes nullptr.
    mode.OnCheckContext = [&](TMouseEvents *, bool &v) { v = valid; };
    int activations = 0;
    // Counts activations: `SetMouseMode` calls `BeforeSendEvents` once when the mode becomes
    // current.
    mode.BeforeSendEvents = [&](TMouseEvents *) { ++activations; };
    form_->SetMouseMode(&mode);
    EXPECT_EQ(form_->MouseMode(), &mode);
    EXPECT_EQ(activations, 1);
    valid = false;
    form_->RefreshAll();
    EXPECT_EQ(form_->MouseMode(), nullptr);
    // A mode destroyed while current leaves nothing behind.
    auto doomed = std::make_unique<TMouseEvents>();
    form_->SetMouseMode(doomed.get());
    // The form must notice the mode being destroyed. `MouseMode` then returns nullptr, and the
    // following `RefreshAll` must not touch the destroyed mode.
    doomed.reset();
    EXPECT_EQ(form_->MouseMode(), nullptr);
    form_->RefreshAll();
}

// F4 sits on the action of whichever view is not shown, so pressing it always switches views.
TEST_F(MainFormTest, F4AlwaysGoesToTheOtherView) {
    auto *showPlan = Child<QAction>("ShowPlan");
    auto *showVideo = Child<QAction>("ShowVideo");
    ASSERT_TRUE(showPlan && showVideo);
    EXPECT_TRUE(form_->PlanShown());
    EXPECT_EQ(showVideo->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_TRUE(showPlan->shortcut().isEmpty());
    // Showing the plan while it is shown changes nothing, the shortcuts included.
    showPlan->trigger();
    EXPECT_TRUE(form_->PlanShown());
    EXPECT_EQ(showVideo->shortcut(), QKeySequence(Qt::Key_F4));
    showVideo->trigger();
    EXPECT_FALSE(form_->PlanShown());
    EXPECT_EQ(form_->ActiveDrawer(), &form_->VideoDrawer());
    EXPECT_EQ(showPlan->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_TRUE(showVideo->shortcut().isEmpty());
    showPlan->trigger();
    EXPECT_TRUE(form_->PlanShown());
    EXPECT_EQ(showVideo->shortcut(), QKeySequence(Qt::Key_F4));
    // A video drawer installed later takes the place, and the active view stays.
    showVideo->trigger();
    // A drawer installed while the video view is active replaces the video drawer and becomes the
    // active one at once.
    auto drawer = std::make_unique<TDrawerObject>(nullptr);
    TDrawerObject *installed = drawer.get();
    form_->SetVideoDrawer(std::move(drawer));
    EXPECT_EQ(form_->ActiveDrawer(), installed);
}

TEST_F(MainFormTest, TabsAndSaveActionsFollowTheOpenStreets) {
    auto *tabs = Child<QTabBar>("StreetsTab");
    auto *save = Child<QAction>("SaveStreet");
    auto *saveAll = Child<QAction>("SaveAll");
    ASSERT_TRUE(tabs && save && saveAll);
    form_->RefreshAll();
    EXPECT_TRUE(tabs->isHidden()) << "no street is open";
    holder_->NewStreet();
    holder_->NewStreet();
    form_->RefreshAll();
    EXPECT_FALSE(tabs->isHidden());
    ASSERT_EQ(tabs->count(), 2);
    // The first new street is Street.zrv and the next Street1.zrv; the newest street becomes the
    // active tab, index 1.
    EXPECT_EQ(tabs->tabText(0), "Street.zrv");
    EXPECT_EQ(tabs->tabText(1), "Street1.zrv");
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(saveAll->isEnabled());
    // Street 0 is modified but street 1 is active, so Save stays off while SaveAll turns on.
    holder_->Streets(0).SetModified();
    form_->RefreshAll();
    EXPECT_FALSE(save->isEnabled()) << "the active street is not modified";
    EXPECT_TRUE(saveAll->isEnabled());
    // Choosing a tab makes its street active and shows the plan.
    Child<QAction>("ShowVideo")->trigger();
    tabs->setCurrentIndex(0);
    EXPECT_EQ(holder_->ActiveIndex(), 0);
    EXPECT_TRUE(form_->PlanShown());
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(MainFormTest, TheTabsMenuClosesThePageItWasOpenedOn) {
    auto *tabs = Child<QTabBar>("StreetsTab");
    auto *menu = Child<QMenu>("TabsMenu");
    auto *closePage = Child<QAction>("ClosePageMI");
    auto *closeActive = Child<QAction>("CloseStreetMI");
    ASSERT_TRUE(tabs && menu && closePage && closeActive);
    EXPECT_EQ(closePage->text(), "Закрыть страницу");
    for (int i = 0; i < 3; ++i)
        holder_->NewStreet();
    form_->RefreshAll();
    TStreetStructure *second = &holder_->Streets(1), *third = &holder_->Streets(2);
    ASSERT_EQ(holder_->ActiveIndex(), 2);
    // Opened on the first tab: the first street goes, not the active one.
    emit tabs->customContextMenuRequested(tabs->tabRect(0).center());
    menu->hide();
    closePage->trigger();
    ASSERT_EQ(holder_->Count(), 2);
    EXPECT_EQ(&holder_->Streets(0), second);
    EXPECT_EQ(&holder_->Streets(1), third);
    EXPECT_EQ(tabs->count(), 2);
    // Opened off every tab: the active street, as "Закрыть" does.
    emit tabs->customContextMenuRequested(QPoint(-5, -5));
    menu->hide();
    closePage->trigger();
    ASSERT_EQ(holder_->Count(), 1);
    EXPECT_EQ(&holder_->Streets(0), second);
    closeActive->trigger();
    EXPECT_EQ(holder_->Count(), 0);
    EXPECT_TRUE(tabs->isHidden());
}

TEST_F(MainFormTest, TheInfoGridLaysLinesOutRowByRow) {
    TInfoStringAction shown, hidden, invalid, third;
    shown.setText("A");
    shown.OnGetInfo = [](TInfoStringAction *, QString &t) { t = "1"; };
    hidden.setText("B");
    hidden.setVisible(false);
    invalid.setText("C");
    invalid.OnGetValid = [](TInfoStringAction *, bool &v) { v = false; };
    third.setText("D");
    third.OnGetInfo = [](TInfoStringAction *a, QString &t) {
        t = "2";
        a->BackColor = Qt::yellow;
    };
    // Lines come from the info string actions: the hidden one and the one whose validity check
    // fails are left out. Each line reads "caption = info", and a back color set inside
    // `OnGetInfo` is carried into the cell.
    const std::vector<TInfoGrid::TCell> lines = TInfoGrid::CollectLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, "A = 1");
    EXPECT_EQ(lines[1].Text, "D = 2");
    EXPECT_EQ(lines[1].Back, QColor(Qt::yellow));

    TInfoGrid grid;
    grid.show();
    // Two columns of 200 pixels fit beside the scroll bar; five lines take three rows.
    grid.resize(440 + grid.verticalScrollBar()->sizeHint().width() + 2 * grid.frameWidth(), 100);
    QCoreApplication::processEvents();
    ASSERT_EQ(grid.viewport()->width(), 440);
    std::vector<TInfoGrid::TCell> five(5, lines[0]);
    grid.Rebuild(five);
    EXPECT_EQ(grid.columnCount(), 2);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_NE(grid.Cell(2, 0), nullptr);
    EXPECT_EQ(grid.Cell(2, 1), nullptr);
    // At 150 px no full 200 px column fits, yet the grid still keeps one column, giving five rows
    // for five lines.
    grid.resize(150, 100);
    QCoreApplication::processEvents();
    grid.Rebuild(five);
    EXPECT_EQ(grid.columnCount(), 1);
    EXPECT_EQ(grid.rowCount(), 5);
}

// "Tech_A" and "Tech_B" share the prefix "Tech_" and are gathered into one submenu whose entries
// are the rest of their names; "Plain" stands alone at the top level.
TEST_F(MainFormTest, TheGroupsMenuGathersGroupsByPrefix) {
    TStreetStructure &street = form_->CurrentStreet();
    TNameValueList groups;
    groups.SetText(Cp1251String("Tech_A=ON\r\nPlain=OFF\r\nTech_B=OFF\r\n"));
    street.SetGroupNames(groups);
    auto *menu = Child<QMenu>("GroupsMenu");
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QStringList top;
    for (QAction *a : menu->actions())
        top += a->text();
    // The groups editor closes the menu.
    EXPECT_EQ(top, QStringList({"Tech_", "Plain", "Редактор..."}));
    QMenu *tech = menu->actions()[0]->menu();
    ASSERT_NE(tech, nullptr);
    ASSERT_EQ(tech->actions().size(), 2);
    QMenu *b = tech->actions()[1]->menu();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tech->actions()[1]->text(), "B");
    // "Включить" is offered for a group that is off, and switches it on.
    QAction *on = b->actions()[0];
    EXPECT_EQ(on->text(), "Включить");
    EXPECT_TRUE(on->isEnabled());
    EXPECT_FALSE(b->actions()[1]->isEnabled());
    EXPECT_FALSE(b->actions()[3]->isEnabled()) << "nothing is selected";
    // Switching the group on writes "ON" into the street's group list and marks the street
    // modified.
    on->trigger();
    EXPECT_EQ(street.GroupNames().Values(Cp1251String("Tech_B")), Cp1251String("ON"));
    EXPECT_TRUE(street.Modified());
}

// Destroying the form keeps its settings; a new form on the same holder reads them back: visible
// layers, size and the video read-only flag.
TEST_F(MainFormTest, SettingsOfTheWindowComeBack) {
    EXPECT_TRUE(form_->VideoReadOnly()) << "survey files are not written unless asked";
    form_->SetVideoReadOnly(false);
    EXPECT_FALSE(form_->VideoReadOnly());
    EXPECT_EQ(form_->VisibleLayers(), FullTypeSet()) << "nothing stored: every type";
    form_->SetVisibleLayers(TItemTypeSet{2, 3, 8});
    form_->resize(800, 560);
    form_.reset();
    form_ = std::make_unique<TMainForm>(*holder_);
    // The codes 2, 3 and 8 given above come back as the road way, sidewalk and curb type codes.
    EXPECT_EQ(form_->VisibleLayers(), (TItemTypeSet{RoadWayTypeCode, TrotuarTypeCode, BortTypeCode}));
    EXPECT_EQ(form_->size(), QSize(800, 560));
    EXPECT_FALSE(form_->VideoReadOnly());
}

// An item class of the test's own, at the type of pavement cores.
class TTestItem : public TAbstractItem {
public:
    int GetTypeCode() const override { return KernTypeCode; }
};

class TSelectionModule : public TContextDataModule {
public:
    using TContextDataModule::TContextDataModule;
    // The module is wanted only when the current item is of this type, exactly two items are
    // selected, every selected item is of this type, and a current item exists.
    static bool CheckContext(const IContextSelection &s) {
        return s.CurrentItemType() == KernTypeCode && s.SelectedCount() == 2 &&
               s.SelectedTypes() == TItemTypeSet{KernTypeCode} && s.CurrentItem() != nullptr;
    }
};

TEST_F(MainFormTest, EditorModulesSeeTheActiveStreetsSelection) {
    // `ItemClasses` outlives a single test, so the class is registered only if no test has done so
    // already.
    if (ItemClasses[KernTypeCode] == nullptr)
        ItemClasses.Register(std::make_unique<TItemClassOf<TTestItem>>(KernTypeCode));
    TContextModuleClass cls{
        "TSelectionModule", &TSelectionModule::CheckContext,
        [](QObject *parent) -> TContextDataModule * { return new TSelectionModule(parent); }};
    // The registered module is created on a refresh whose context check passes and removed on one
    // that fails. It is unregistered at the end so that later tests do not see it.
    RegisterContextModule(cls);
    EXPECT_EQ(ContextSelection().SelectedCount(), 0);
    EXPECT_EQ(ContextSelection().CurrentItemType(), -1);
    TStreetStructure &street = form_->CurrentStreet();
    TAbstractItem *a = street.Lists(KernTypeCode).AddNew();
    TAbstractItem *b = street.Lists(KernTypeCode).AddNew();
    // `b` is selected first, so `b` is the current item.
    street.Selection().AddItem(b);
    street.Selection().AddItem(a);
    form_->RefreshAll();
    EXPECT_TRUE(ContextModuleExists("TSelectionModule"));
    EXPECT_EQ(ContextCurrentItem(), b) << "the first selected item is the current one";
    street.Selection().Clear();
    form_->RefreshAll();
    EXPECT_FALSE(ContextModuleExists("TSelectionModule"));
    UnregisterContextModule("TSelectionModule");
}

TEST_F(MainFormTest, ChoosingAGroupSelectsItsItemsWhateverTheLetterCase) {
    if (ItemClasses[KernTypeCode] == nullptr)
        ItemClasses.Register(std::make_unique<TItemClassOf<TTestItem>>(KernTypeCode));
    TStreetStructure &street = form_->CurrentStreet();
    TNameValueList groups;
    groups.SetText(Cp("Ямы=OFF\r\n"));
    street.SetGroupNames(groups);
    // "Ямы", "ЯМЫ" and "ямы" match the group whatever their case. "Ямы2" is another name, and the
    // empty name belongs to no group.
    const char *names[] = {"Ямы", "ЯМЫ", "Ямы2", "ямы", ""};
    std::vector<TAbstractItem *> items;
    for (const char *name : names) {
        items.push_back(street.Lists(KernTypeCode).AddNew());
        items.back()->SetGroupName(Cp(name));
    }
    auto *menu = Child<QMenu>("GroupsMenu");
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 2) << "the group and the groups editor";
    QMenu *pits = menu->actions()[0]->menu();
    ASSERT_NE(pits, nullptr);
    // Entry 2 of the group's submenu selects the group's items.
    ASSERT_EQ(pits->actions()[2]->text(), "Выбрать");
    pits->actions()[2]->trigger();
    // The selection holds the matching items in the order they were made, and choosing the group
    // also switched it on.
    const std::vector<TAbstractItem *> chosen(street.Selection().Slots());
    EXPECT_EQ(chosen, (std::vector<TAbstractItem *>{items[0], items[1], items[3]}));
    EXPECT_EQ(street.GroupNames().Values(Cp("Ямы")), Cp1251String("ON"));
}

} // namespace
