// The main menu of the real window: the bar against its table, every enabled entry triggered once, then the
// option windows, the translation tool and the utilities as a user drives them.
#include "e2e/E2ESupport.h"
#include "objects/DesignLine.h"
#include "shell/GroupsEditorForm.h"
#include "shell/InfoActionStateForm.h"
#include "shell/InfoStringActions.h"
#include "shell/InterfaceTexts.h"
#include "shell/ItemsControl.h"
#include "shell/MainMenu.h"
#include "shell/MiscDrawOptionsForm.h"
#include "shell/MiscOptionsForm.h"
#include "shell/StreetsHolder.h"
#include "shell/TranslateForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>

#include <set>

namespace {

using namespace e2etest;

// Acts on the modal window once it is up, and closes whatever modal windows are left after that.
class TModalHelper {
public:
    // Starts a 20 ms repeating timer that belongs to the helper, so polling ends when the helper
    // leaves its scope. Because a modal window runs its own event loop inside the trigger call,
    // the timer still fires there and Tick sees the window the trigger opened.
    explicit TModalHelper(std::function<void(QWidget *)> act = {}) : act_(std::move(act)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
    }
    // Class names of the active modal window, appended on each tick where the helper is not busy.
    // A window that stays open across several ticks is recorded again each time, so tests read the
    // first entry or count a name.
    QStringList Seen;

private:
    // Runs on every timer tick. The first modal window seen goes to the one-shot action. Each
    // later one is closed by the handling that fits its type.
    void Tick() {
        QWidget *modal = QApplication::activeModalWidget();
        // While the action runs (it may open windows of its own), those are its business.
        if (!modal || busy_)
            return;
        // Recorded before acting, so Seen also names the window that the action receives.
        Seen += QString::fromLatin1(modal->metaObject()->className());
        if (act_) {
            // The action is taken out and act_ is set to null explicitly, because a moved-from
            // std::function is left in an unspecified state. From then on the helper only closes
            // windows.
            auto act = std::move(act_);
            act_ = nullptr;
            // busy_ stays set while the action runs, including any nested event loops it starts.
            // Ticks in that time leave those windows to the action, or to a helper created inside
            // it.
            busy_ = true;
            act(modal);
            busy_ = false;
            return;
        }
        // Once the action has run, leftovers are shut in this order: the translation tool through
        // its own Cancel, any other QDialog by reject, and anything else by close.
        if (auto *tool = qobject_cast<TTranslateForm *>(modal))
            tool->ClickCancel();
        else if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
    std::function<void(QWidget *)> act_;
    bool busy_ = false;
    // Declared last, so it is destroyed first. Polling therefore stops before act_ goes away, and
    // the timeout lambda that captures this can no longer run.
    QTimer timer_;
};

// Fixture that writes one street file for every test and points the designed text list at the
// build directory named by STREETPLAN_BINARY.
class MenuE2E : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The designed list file is read back by the last test, and TearDown resets it before the
        // base fixture cleans up.
        SetDesignedListFile(QString::fromLocal8Bit(std::getenv("STREETPLAN_BINARY")) +
                            "/streetplan.AsDesigned.TransOTG.txt");
        street_ = dir_.File("Menu.zrv");
        TStreetStructure street;
        // The road way is a 60 × 12 rectangle, x 100–160 and y 50–62, so the point (130, 56) used
        // later lies inside it and on the axis.
        MakeItem(street, RoadWayTypeCode, {{100, 50, 0}, {160, 50, 0}, {160, 62, 0}, {100, 62, 0}});
        TAbstractItem *curb = MakeItem(street, BortTypeCode, {{100, 40, 0}, {130, 40, 0}});
        // 3 cm from the curb's end: one merge.
        MakeItem(street, BortTypeCode, {{130.03f, 40, 0}, {150, 40, 0}});
        // The axis runs at y 56, the middle of the road way's 50–62, and extends 10 past each end.
        TAbstractItem *axis = MakeItem(street, AxisTypeCode, {{90, 56, 0}, {170, 56, 0}});
        street.SetMainAxis(axis);
        (void)curb;
        street.SaveToFile(street_);
    }
    void TearDown() override {
        SetDesignedListFile(QString());
        WindowTest::TearDown();
    }
    // Looks up an action by object name anywhere under the form and returns null when no such
    // action exists.
    static QAction *Entry(TMainForm &form, const char *name) {
        return form.findChild<QAction *>(QString::fromLatin1(name));
    }
    std::string street_;
};

TEST_F(MenuE2E, TheBarFollowsItsTableAndEveryEnabledEntryReachesWorkingCode) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    ASSERT_TRUE(OpenStreetInWindow(startUp, street_));
    QMenuBar &bar = *form.findChild<QMenuBar *>("MainMenu");
    // Per menu, the names of its entries in the order shown.
    auto shown = [&](QWidget &menu) {
        QStringList names;
        for (QAction *a : menu.actions())
            names += a->menu() ? a->menu()->objectName() : a->objectName();
        return names;
    };
    // For each parent menu name, the row names in table order. Rows whose menu is "MainMenu"
    // belong to the bar itself.
    std::map<QString, QStringList> expected;
    QStringList unbound;
    for (const TMainMenuRow &row : MainMenuRows()) {
        const QString name = QString::fromLatin1(row.Name), caption = QString::fromUtf8(row.Caption);
        expected[QString::fromLatin1(row.Menu)] += name;
        SCOPED_TRACE(row.Name);
        // Menu rows have no action of their own. They are checked as QMenu children of the bar, by
        // their title.
        if (row.Kind == TMenuRowKind::Menu) {
            auto *menu = bar.findChild<QMenu *>(name);
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->title(), caption);
            continue;
        }
        QAction *a = Entry(form, row.Name);
        ASSERT_NE(a, nullptr);
        if (row.Kind == TMenuRowKind::Separator) {
            EXPECT_TRUE(a->isSeparator());
            continue;
        }
        EXPECT_EQ(a->text(), caption);
        EXPECT_FALSE(caption.contains(u'&')) << "no mnemonics";
        // Only Hidden rows may be invisible, and both Inert and Hidden rows must be disabled.
        EXPECT_EQ(a->isVisible(), row.Kind != TMenuRowKind::Hidden);
        if (row.Kind == TMenuRowKind::Inert || row.Kind == TMenuRowKind::Hidden) {
            EXPECT_FALSE(a->isEnabled());
        }
        // A plain entry is enabled exactly when a handler is bound. Entries without one are
        // collected only for the printout below.
        if (row.Kind == TMenuRowKind::Entry) {
            EXPECT_EQ(a->isEnabled(), MenuEntryHasHandler(*a));
            if (!MenuEntryHasHandler(*a))
                unbound += name;
        }
    }
    for (const auto &[menuName, names] : expected) {
        QWidget *menu =
            menuName == "MainMenu" ? static_cast<QWidget *>(&bar) : bar.findChild<QMenu *>(menuName);
        ASSERT_NE(menu, nullptr) << menuName.toStdString();
        QStringList live = shown(*menu);
        // Entries other parts add go after the table's own.
        EXPECT_EQ(live.mid(0, names.size()), names) << menuName.toStdString();
    }
    std::printf("Entries waiting for their windows: %s\n", unbound.join(", ").toUtf8().constData());
    // Entries whose windows other parts own take their handlers from them; an inert entry takes none.
    for (const char *name : {"StreetInfoMI", "TransformStreetMI", "ECEF_Map0_MI"}) {
        EXPECT_TRUE(Entry(form, name)->isEnabled()) << name;
        EXPECT_TRUE(MenuEntryHasHandler(*Entry(form, name))) << name;
    }
    {
        // Binding an inert entry has to fail and leave it disabled. The context object only lives
        // for this block.
        QObject context;
        EXPECT_FALSE(BindMenuEntry(form, QStringLiteral("RubricatorMI"), &context, [] {}));
        EXPECT_FALSE(Entry(form, "RubricatorMI")->isEnabled());
    }

    // Every enabled, shown entry once; whatever window it opens is closed again.
    TScriptedPrompts anyAnswer;
    // Scripted prompts that answer anything are installed for the rest of the test, so entries
    // that ask questions do not stall.
    TUserPromptsGuard guard(anyAnswer);
    // These two entries are left out of the trigger-everything loop.
    const std::set<QString> skipped = {"NewStreetMI", "OpenFileMI"};
    for (const TMainMenuRow &row : MainMenuRows()) {
        // Menu rows have no action, and null entries are skipped together with separators,
        // disabled, hidden and skipped ones.
        QAction *a = row.Kind == TMenuRowKind::Menu ? nullptr : Entry(form, row.Name);
        if (!a || a->isSeparator() || !a->isEnabled() || !a->isVisible() || skipped.contains(a->objectName()))
            continue;
        SCOPED_TRACE(row.Name);
        // Top-level windows visible before the trigger. Anything visible afterwards that is not in
        // this set was opened by the entry.
        std::set<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before.insert(w);
        {
            // A helper with no action closes every modal window the entry opens. Its scope ends
            // right after the trigger, which stops the polling.
            TModalHelper closer;
            a->trigger();
            QCoreApplication::processEvents();
        }
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w)) {
                // Each window an entry opened is saved as a picture named after the row, then
                // closed.
                w->grab().save(BuildFile((std::string("e2e-menu-") + row.Name + ".png").c_str()));
                w->close();
            }
        EXPECT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    }
    // After every entry has run, the form must settle with no redraw pending.
    EXPECT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
}

TEST_F(MenuE2E, OptionsTranslationAndUtilitiesAsAUserDrivesThem) {
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    ASSERT_TRUE(OpenStreetInWindow(startUp, street_));
    TStreetStructure &street = form.CurrentStreet();

    // "Улица" → "Группы": "Тест" added, unticked, Ok.
    {
        // AddGroup asks for the name through the scripted prompts, which were given "Тест" just
        // before. The new group is the last row; unticking it and pressing Ok stores it as "OFF".
        TModalHelper helper([&](QWidget *w) {
            auto *groups = qobject_cast<TGroupsEditorForm *>(w);
            ASSERT_NE(groups, nullptr);
            prompts_.EnterText("Тест");
            groups->AddGroup();
            QListWidget &list = groups->CheckListBox();
            list.item(list.count() - 1)->setCheckState(Qt::Unchecked);
            groups->grab().save(BuildFile("e2e-menu-groups.png"));
            groups->ClickOk();
        });
        Entry(form, "GroupNamesMI")->trigger();
        // Confirms that the helper acted on the groups window and not on some other modal.
        EXPECT_EQ(helper.Seen.value(0), "TGroupsEditorForm");
    }
    EXPECT_EQ(street.GroupNames().Values(Cp("Тест")), Cp("OFF"));

    // "Прорисовка" → "Разное": "Серая", Cancel; the road way looks as before.
    ASSERT_TRUE(ShowWholeStreet(form));
    // The road way's colour at a point inside it, sampled before choosing grey. Cancel has to
    // leave this colour unchanged.
    const uint32_t road = PlanColour(form, {130, 56, 0});
    {
        TModalHelper helper([&](QWidget *w) {
            auto *options = qobject_cast<TMiscDrawOptionsForm *>(w);
            ASSERT_NE(options, nullptr);
            options->findChild<QRadioButton *>("RWGrayRB")->click();
            options->ClickCancel();
        });
        Entry(form, "MiscDrawOptionsMI")->trigger();
    }
    // Waits for any redraw to finish before sampling again, so an old frame is not compared.
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    EXPECT_EQ(PlanColour(form, {130, 56, 0}), road);

    // "Настройки" → "Разное": interval 5.
    form.SetVideoReadOnly(false);
    {
        TModalHelper helper([&](QWidget *w) {
            // The window opens on the program's state, and a tick changes it.
            auto *readOnly = w->findChild<QCheckBox *>("FVideoReadOnlyCB");
            EXPECT_FALSE(readOnly->isChecked());
            readOnly->click();
            EXPECT_TRUE(form.VideoReadOnly());
            EXPECT_EQ(w->findChild<QCheckBox *>("SelectedPolygonHatchBox")->isChecked(),
                      TItemsControlModule::Instance()->DrawHatch);
            w->findChild<QSpinBox *>("AutoSaveSpinEdit")->setValue(5);
            w->grab().save(BuildFile("e2e-menu-options.png"));
            static_cast<QDialog *>(w)->accept();
        });
        Entry(form, "MiscOptionsMI")->trigger();
    }
    // Shows that the spin value counts minutes: 5 × 60 × 1000 = 300000 ms.
    EXPECT_EQ(form.Holder().AutoSaveTimer.interval(), 300000);

    // "Настройки" → "Каталоги": the dialog opens with no name chosen; Cancel.
    prompts_.Directories(QString(), false);
    Entry(form, "DirMI")->trigger();
    EXPECT_EQ(prompts_.Log().filter(QStringLiteral("directories")), QStringList({"directories: "}));

    // "Строка состояния": "Тип" of "Выборка" unticked; the line leaves the info panel, and the choice is
    // kept.
    street.Selection().AddItem(street.Lists(RoadWayTypeCode).Items(0));
    form.RefreshAll();
    ASSERT_TRUE(WaitUntil([&] { return !InfoValue(form, QStringLiteral("Тип")).isEmpty(); }));
    {
        TModalHelper helper([&](QWidget *w) {
            auto *lines = qobject_cast<TInfoActionStateForm *>(w);
            ASSERT_NE(lines, nullptr);
            // Both lookups must find exactly one item before the tick is changed.
            const QList<QListWidgetItem *> category =
                lines->CategoryList().findItems(QStringLiteral("Выборка"), Qt::MatchExactly);
            ASSERT_EQ(category.size(), 1);
            lines->CategoryList().setCurrentItem(category[0]);
            const QList<QListWidgetItem *> type =
                lines->CheckListBox().findItems(QStringLiteral("Тип"), Qt::MatchExactly);
            ASSERT_EQ(type.size(), 1);
            ASSERT_EQ(type[0]->checkState(), Qt::Checked);
            type[0]->setCheckState(Qt::Unchecked);
            lines->grab().save(BuildFile("e2e-menu-info-lines.png"));
            // The window is closed rather than confirmed, so the change applies from the unticked
            // item alone.
            lines->close();
        });
        Entry(form, "InfoStateMI")->trigger();
        EXPECT_EQ(helper.Seen.value(0), "TInfoActionStateForm");
    }
    form.RefreshAll();
    // After a refresh the "Тип" cell is gone while the other selection lines stay. The shown flag
    // on the line's action shows that the choice is kept.
    EXPECT_TRUE(WaitUntil([&] { return InfoCell(form, QStringLiteral("Тип")) == nullptr; }));
    EXPECT_FALSE(InfoValue(form, QStringLiteral("Выбрано объектов")).isEmpty()) << "the other lines stay";
    const TInfoStringAction *typeLine =
        TInfoStringAction::Find(QStringLiteral("Выборка"), QStringLiteral("Тип"));
    ASSERT_NE(typeLine, nullptr);
    EXPECT_FALSE(typeLine->GetShown());
    street.Selection().Clear();
    form.RefreshAll();

    // "Перевод на ходу": "Файл" → "File", Apply; opened again, the translation shows.
    auto fileRow = [](TTranslateForm &tool) {
        for (int r = 0; r < tool.Grid().rowCount(); ++r)
            if (tool.Grid().item(r, 3)->text() == "Файл")
                return r;
        return -1;
    };
    {
        TModalHelper helper([&](QWidget *w) {
            auto *tool = qobject_cast<TTranslateForm *>(w);
            ASSERT_NE(tool, nullptr);
            const int r = fileRow(*tool);
            ASSERT_GE(r, 0);
            tool->Grid().item(r, 4)->setText("File");
            tool->grab().save(BuildFile("e2e-menu-translation.png"));
            tool->ClickApply();
        });
        Entry(form, "TranslationMI")->trigger();
    }
    // Apply renames the live menu at once, so the File menu's title now reads "File".
    EXPECT_EQ(form.findChild<QMenu *>("FileMI")->title(), "File");
    // Ctrl+Shift+Enter from a line edit of a modal dialog opens the tool over it, once per press; Ctrl+Shift
    // with another key does not.
    bool toolOpened = false;
    QString openedBy;
    {
        TModalHelper helper([&](QWidget *w) {
            QLineEdit *edit = w->findChild<QLineEdit *>("ZnakScaleEdit");
            edit->setFocus();
            // Holds the key being sent, so the inner helper can record which press brought the
            // tool up.
            QString pressing;
            // Created while the outer helper is busy, so only this helper acts on the tool opened
            // over the options dialog. It also checks that the earlier translation shows.
            TModalHelper inner([&](QWidget *t) {
                auto *tool = qobject_cast<TTranslateForm *>(t);
                toolOpened = tool != nullptr;
                openedBy = pressing;
                if (tool) {
                    EXPECT_EQ(tool->Grid().item(fileRow(*tool), 4)->text(), "File");
                    tool->ClickCancel();
                }
            });
            pressing = QStringLiteral("A");
            // Ctrl+Shift+A must not open the tool. If it did, openedBy would end up as "A".
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
            pressing = QStringLiteral("Return");
            QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
            // Counts the tool's appearances in Seen, so two windows for one press would fail here.
            EXPECT_EQ(inner.Seen.count(QStringLiteral("TTranslateForm")), 1) << "one press, one window";
            static_cast<TMiscDrawOptionsForm *>(w)->ClickCancel();
        });
        Entry(form, "MiscDrawOptionsMI")->trigger();
    }
    EXPECT_TRUE(toolOpened);
    EXPECT_EQ(openedBy, QStringLiteral("Return"));

    // "Утилиты": the merge of the two curbs' ends.
    Entry(form, "CheckPointConnectionsMI")->trigger();
    // Reports the one merge prepared in SetUp, the two curb ends 0.03 apart.
    EXPECT_EQ(prompts_.Messages().back(), QString::fromUtf8("Количество произведенных слияний     1"));
    // "Спрямление": a new street, active.
    const int streets = form.Holder().Count();
    Entry(form, "LinearAxMI")->trigger();
    EXPECT_EQ(form.Holder().Count(), streets + 1);
    EXPECT_EQ(form.Holder().ActiveIndex(), streets);
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    form.grab().save(BuildFile("e2e-menu-straightened.png"));
    // "Создать карту", Yes: one street left.
    prompts_.Answer(TPromptAnswer::Yes);
    Entry(form, "CreateMapMI")->trigger();
    EXPECT_EQ(form.Holder().Count(), 1);
    // "Технические" → "FPS".
    Entry(form, "TestFPSMI")->trigger();
    EXPECT_TRUE(prompts_.Messages().back().startsWith(" FPS ")) << prompts_.Messages().back().toStdString();
    // Done requires every scripted answer to have been used and nothing unexpected to have been
    // asked.
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join("; ").toStdString();
}

// Three streets open, the first current: "Создать карту" asks once; No changes nothing; Yes leaves the first
// in one tab with every item of the others, their groups with their ticks and the library style one of
// them draws with.
TEST_F(MenuE2E, OneMapOfThreeStreetsCarriesItemsGroupsAndStyles) {
    const std::string second = dir_.File("Second.zrv"), third = dir_.File("Third.zrv");
    // Replaces a street's group list with a single "name=state" line.
    auto groups = [](TStreetStructure &s, const char *line) {
        TNameValueList list;
        list.Add(Cp(line));
        s.SetGroupNames(list);
    };
    {
        TStreetStructure s;
        // A line style with width 1 that only the second street defines, so the merged design line
        // can only find it if styles came along.
        TDsnLineDef *band = s.LineDefs().Add();
        band->Name = Cp("полоса");
        band->Width = 1;
        auto *line =
            dynamic_cast<TDesignLineItem *>(MakeItem(s, DesignLineTypeCode, {{100, 80, 0}, {160, 80, 0}}));
        ASSERT_NE(line, nullptr);
        line->SetExtDef(Cp("полоса"));
        line->SetGroupName(Cp("Деревья"));
        groups(s, "Деревья=OFF");
        s.SaveToFile(second);
    }
    {
        TStreetStructure s;
        MakeItem(s, BortTypeCode, {{100, 20, 0}, {160, 20, 0}})->SetGroupName(Cp("Газоны"));
        groups(s, "Газоны=ON");
        s.SaveToFile(third);
    }
    TStartUp startUp;
    TMainForm &form = startUp.MainForm();
    ASSERT_TRUE(OpenStreetInWindow(startUp, street_));
    // The two other files are opened through the command line, giving three tabs.
    startUp.ProcessCommandLine({QString::fromStdString(second), QString::fromStdString(third)});
    TStreetsHolderModule &holder = form.Holder();
    ASSERT_EQ(holder.Count(), 3);
    auto *tabs = form.findChild<QTabBar *>(QStringLiteral("StreetsTab"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(0);
    ASSERT_EQ(holder.ActiveIndex(), 0);
    TStreetStructure &first = form.CurrentStreet();
    // The saved bytes and the modified flag are kept so that answering No can be shown to change
    // nothing.
    const std::vector<uint8_t> before = SaveBytes(first);
    const bool modified = first.Modified();

    prompts_.Answer(TPromptAnswer::No);
    Entry(form, "CreateMapMI")->trigger();
    EXPECT_EQ(holder.Count(), 3);
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(SaveBytes(first), before);
    EXPECT_EQ(first.Modified(), modified);

    prompts_.Answer(TPromptAnswer::Yes);
    Entry(form, "CreateMapMI")->trigger();
    // Exactly two question lines, one for each trigger, which shows that each trigger asks once.
    EXPECT_EQ(prompts_.Log().filter(QStringLiteral("ask: ")),
              QStringList(2, QStringLiteral(
                                 "ask: Объединить все открытые улицы в текущую? Остальные будут закрыты.")));
    ASSERT_EQ(holder.Count(), 1);
    EXPECT_EQ(tabs->count(), 1);
    ASSERT_EQ(&form.CurrentStreet(), &first);
    EXPECT_TRUE(first.Modified());
    EXPECT_EQ(first.Lists(RoadWayTypeCode).Count(), 1);
    // Two curbs come from SetUp and one from the third street, so there are 3. The road way and
    // the design line each come from a single street.
    EXPECT_EQ(first.Lists(BortTypeCode).Count(), 3);
    ASSERT_EQ(first.Lists(DesignLineTypeCode).Count(), 1);
    EXPECT_NE(first.GetMainAxis(), nullptr) << "the current street keeps its main axis";
    EXPECT_EQ(first.GroupNames().Values(Cp("Деревья")), Cp("OFF"));
    EXPECT_EQ(first.GroupNames().Values(Cp("Газоны")), Cp("ON"));
    auto *line = dynamic_cast<TDesignLineItem *>(first.Lists(DesignLineTypeCode).Items(0));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->FindLineDef(), nullptr) << "the style came along";
    EXPECT_FLOAT_EQ(line->FindLineDef()->Width, 1);
    // The line is inactive because its group "Деревья" came in as OFF.
    EXPECT_FALSE(line->Active) << "its group is off";
    ASSERT_TRUE(WaitUntil([&] { return !form.NeedRedraw(); }));
    form.grab().save(BuildFile("e2e-menu-one-map.png"));
    // The map saves and reads back the same.
    const std::vector<uint8_t> merged = SaveBytes(first);
    // Round trip: the merged street saved, loaded and saved again gives the same bytes.
    EXPECT_EQ(SaveBytes(*sptest::LoadBytes(merged)), merged);
    EXPECT_TRUE(prompts_.Done()) << prompts_.Unexpected().join("; ").toStdString();
}

TEST_F(MenuE2E, TheDesignedListHoldsEveryWindowEntryActionAndInfoLine) {
    QFile file(DesignedListFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the build writes " << DesignedListFile().toStdString();
    TTranslationList list;
    QString error;
    // Parsing fails on a repeated key or a broken line, and error says which.
    ASSERT_TRUE(list.Parse(file.readAll(), error)) << "keys unique, lines whole: " << error.toStdString();
    const std::vector<QString> keys = list.Keys();
    auto listed = [&](const QString &prefix) {
        return std::any_of(keys.begin(), keys.end(), [&](const QString &k) { return k.startsWith(prefix); });
    };
    // Every window the program has a form for, with a text in it.
    const QRegularExpression formClass("<class>(\\w+)</class>");
    for (const char *folder : {"shell", "editors", "exchange", "video"}) {
        QDirIterator it(QString::fromStdString((sptest::SourceDir() / folder).string()), {"*.ui"});
        while (it.hasNext()) {
            QFile ui(it.next());
            ASSERT_TRUE(ui.open(QIODevice::ReadOnly));
            const QString form = QString::fromUtf8(ui.readAll());
            // A window without a single text (the frame slider) has nothing to translate.
            if (!form.contains(QStringLiteral("<string>")))
                continue;
            const QString cls = "T" + formClass.match(form).captured(1);
            // A window is listed if any key starts with its class followed by ":" or by a
            // backslash.
            EXPECT_TRUE(listed(cls + ":") || listed(cls + "\\"))
                << cls.toStdString() << ": register the window in app/TextWindows.cpp";
        }
    }
    // Every text of the running program: the main window, its menu entries and actions, the floating
    // actions and info lines of the start-up modules.
    TStartUp startUp;
    int checked = 0;
    for (QObject *o : ProgramObjects()) {
        // Objects without a name, or without a text class row, have no key and are skipped.
        const TTextClassRow *row = o->objectName().isEmpty() ? nullptr : TextClassOf(*o);
        if (!row || !NamePathOf(*o).startsWith("T"))
            continue;
        for (const auto &[property, text] : row->Read(*o))
            if (auto *w = qobject_cast<QWidget *>(o);
                !text.isEmpty() && (!w || w->window() == &startUp.MainForm())) {
                EXPECT_TRUE(list.Contains(TextKey(*o, property))) << TextKey(*o, property).toStdString();
                ++checked;
            }
    }
    // Fixed keys in the form owner, backslash, name, colon, class, tilde, property, checked
    // whatever the loop above found.
    for (const char *key :
         {"TMainForm:TMainForm~Caption", "TMainForm\\FileMI:QMenu~Caption",
          "TMainForm\\GroupNamesMI:QAction~Caption", "TMainForm\\NewStreet:QAction~Caption"})
        EXPECT_TRUE(list.Contains(key)) << key;
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                            [](const QString &k) { return k.contains(":TFloatingAction~"); }));
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                            [](const QString &k) { return k.contains(":TInfoStringAction~"); }));
    // More than 100 checked texts shows that the loop did not skip nearly everything.
    EXPECT_GT(checked, 100);
}

} // namespace
