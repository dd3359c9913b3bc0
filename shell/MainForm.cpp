/*
 * The main window of the street editor, which ties a holder of open streets to a view that draws
 * either the plan or the video picture. The constructor builds the actions, menus and view, then
 * starts a 10 ms single-shot draw timer that restarts itself. Most changes end in RefreshAll,
 * which marks the picture stale and updates modules, floating actions, listeners, tabs and save
 * buttons. The next DrawTick then draws the active drawer once through the renderer. An
 * application-wide event filter turns keys and wheel turns inside this window into commands,
 * temporary mouse modes and zoom steps.
 */
#include "shell/MainForm.h"

#include "ui_MainForm.h"

#include "engine/Cp1251Qt.h"
#include "engine/DrawCounters.h"
#include "engine/Reg_Shell.h"
#include "model/AbstractItem.h"
#include "model/ItemList.h"
#include "platform/d3d9/D3DError.h"
#include "shell/ContextModules.h"
#include "shell/Cursors.h"
#include "shell/FloatingActions.h"
#include "shell/FormPlacement.h"
#include "shell/ImageData.h"
#include "shell/InfoGrid.h"
#include "shell/Keyboard.h"
#include "shell/MainMenu.h"
#include "shell/ModuleRows.h"
#include "shell/StreetSelection.h"
#include "shell/StreetsHolder.h"
#include "shell/UserPrompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QWheelEvent>

#include <malloc.h>

#include <algorithm>
#include <cmath>

namespace {

// A pointer held in a function-local static; the constructor sets it only at its end, and the
// destructor clears it only if it still points at that form, so the free accessors below return
// null before and after a form's life.
TMainForm *&Instance() {
    static TMainForm *form = nullptr;
    return form;
}

Cp1251String SectionCp() {
    return Cp1251String("MainForm");
}

// Tab images: 0 an untouched new street, 1 a street as saved, 2 a modified street.
QIcon TabImage(int index) {
    // Each call paints a fresh 16×16 pixmap; index 0 gets a grey outline and fill, 1 and 2 a dark
    // outline on white, and 2 adds a red dot.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge = index == 0 ? QColor(150, 150, 150) : QColor(60, 60, 60);
    p.setPen(QPen(edge, 1));
    p.setBrush(index == 0 ? QColor(235, 235, 235) : QColor(Qt::white));
    p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(10.5, 1.5), QPointF(13.5, 4.5), QPointF(13.5, 14.5),
                             QPointF(3.5, 14.5)}));
    p.drawLine(QPointF(6, 6.5), QPointF(11, 6.5));
    p.drawLine(QPointF(6, 9.5), QPointF(11, 9.5));
    if (index == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 30, 30));
        p.drawEllipse(QPointF(11.5, 12), 3.5, 3.5);
    }
    return QIcon(pm);
}

int TabImageIndex(const TStreetStructure &street) {
    // An idle street takes image 0 whatever its modified flag says; otherwise modified gives 2 and
    // unmodified gives 1.
    if (street.IsIdle())
        return 0;
    return street.Modified() ? 2 : 1;
}

bool IsArrowKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// The mouse buttons the arrow keys move the pointer under.
bool PointerButtonHeld() {
    // Checks the buttons held right now through QApplication, not from the key event.
    return (QApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)) != 0;
}

} // namespace

TMainForm *MainForm() {
    return Instance();
}

TMainPlanDrawer *MainPlanDrawer() {
    // Null when no form exists, so callers must check before use.
    return Instance() != nullptr ? &Instance()->MainPlanDrawer() : nullptr;
}

bool MainPlanActive() {
    const TMainForm *form = Instance();
    // True only with the plan view shown and at least one street open.
    return form != nullptr && form->PlanShown() && form->Holder().Count() > 0;
}

// ---- Creation and destruction

TMainForm::TMainForm(TStreetsHolderModule &holder, QWidget *parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainForm>()), holder_(holder) {
    // The generated UI must exist before anything below touches ui_ widgets.
    ui_->setupUi(this);
    // Editor modules see the active street's selection.
    selection_ = std::make_unique<TStreetSelection>(holder_);
    // The selection is made first so that editor modules never see a selection set to a dead
    // object.
    SetContextSelection(selection_.get());
    // Drawers read the renderer through this lambda on each use, because renderer_ is made only
    // once the view's context is ready and is remade after a lost device.
    auto rendererOf = [this] { return renderer_.get(); };
    planDrawer_ = std::make_unique<TMainPlanDrawer>(holder_, rendererOf);
    videoDrawer_ = std::make_unique<TDrawerObject>(rendererOf);
    activeDrawer_ = planDrawer_.get();
    // Before the view's GL context exists its size is the widget's, in device pixels.
    auto widgetSize = [this](int &w, int &h) {
        const qreal ratio = ui_->DrawBox->devicePixelRatioF();
        w = qRound(ui_->DrawBox->width() * ratio);
        h = qRound(ui_->DrawBox->height() * ratio);
        return w > 0 && h > 0;
    };
    // Both drawers share one fallback; it reports false while the widget still has zero width or
    // height.
    planDrawer_->SizeFallback = widgetSize;
    videoDrawer_->SizeFallback = widgetSize;
    // Actions exist before the main menu and view are built and before settings are restored.
    SetupActions();
    BuildMainMenu(*this);
    SetupView();
    RestoreSettings();
    // Detail drawing is off at start: both drawers draw ordinary geometry only.
    ui_->DetailSB->setChecked(true);
    // Set explicitly because setChecked(true) emits toggled only when the state actually changes.
    planDrawer_->DrawMode = videoDrawer_->DrawMode = DrawModeGeometry;

    // Holding Q picks the pan mode and W the rotate mode; any other key gives no temporary mode.
    TempMode.ModeForKey = [this](int key) -> TMouseEvents * {
        if (key == Qt::Key_Q)
            return panMode_.data();
        if (key == Qt::Key_W)
            return rotateMode_.data();
        return nullptr;
    };
    TempMode.CurrentMode = [this] { return mouseMode_.data(); };
    TempMode.SetMode = [this](TMouseEvents *mode) { SetMouseMode(mode); };

    // The holder is told about each refresh; the destructor removes this same pair.
    UpdateListeners.Add(&holder_, &TStreetsHolderModule::NoteActivity);
    holder_.OnChanged = [this] { RefreshAll(); };

    UpdateTimer.setObjectName(QStringLiteral("UpdateTimer"));
    // With single-shot and the restart in a destructor, the next tick starts even when DrawTick
    // throws, and ticks never pile up behind slow draws.
    UpdateTimer.setInterval(10);
    UpdateTimer.setTimerType(Qt::PreciseTimer);
    UpdateTimer.setSingleShot(true);
    connect(&UpdateTimer, &QTimer::timeout, this, [this] {
        // The next tick comes a full interval after this one's work, whatever it took.
        struct TRestart {
            QTimer &Timer;
            ~TRestart() { Timer.start(); }
        } restart{UpdateTimer};
        DrawTick();
    });
    GridTimer.setObjectName(QStringLiteral("GridTimer"));
    // The grid timer repeats every 100 ms on its own and is not tied to drawing.
    GridTimer.setInterval(100);
    connect(&GridTimer, &QTimer::timeout, ui_->InfoGrid, &TInfoGrid::TimerTick);
    UpdateTimer.start();
    GridTimer.start();

    // The filter sees every event of the application; eventFilter narrows it to this window's
    // widgets.
    qApp->installEventFilter(this);
    Instance() = this;
    UpdateMenuBar();
    // The first refresh marks the picture stale, so the first tick with a renderer draws.
    RefreshAll();
}

TMainForm::~TMainForm() {
    // Set first so RefreshAll, DrawTick and eventFilter do nothing during teardown, including
    // while SaveSettings still reads widget sizes.
    destroying_ = true;
    qApp->removeEventFilter(this);
    UpdateTimer.stop();
    GridTimer.stop();
    SaveSettings();
    // The holder outlives the form, so its callback and the listener must not keep pointing here.
    holder_.OnChanged = nullptr;
    UpdateListeners.Remove(&holder_, &TStreetsHolderModule::NoteActivity);
    if (Instance() == this)
        Instance() = nullptr;
    if (&ContextSelection() == selection_.get())
        SetContextSelection(nullptr);
    // Drawers go before the renderer they reach through the captured lambda, and all of them
    // before the UI members are destroyed.
    activeDrawer_ = nullptr;
    planDrawer_.reset();
    videoDrawer_.reset();
    renderer_.reset();
}

void TMainForm::SetupActions() {
    Ui::MainForm &f = *ui_;
    // Parented to the window, so Qt owns and deletes it.
    groupsMenu_ = new QMenu(this);
    groupsMenu_->setObjectName(QStringLiteral("GroupsMenu"));
    // The groups menu is rebuilt from the active street each time it opens.
    connect(groupsMenu_, &QMenu::aboutToShow, this, &TMainForm::BuildGroupsMenu);
    // The form's own actions (names, captions and keys from the form): image, handler and rules.
    const struct {
        QAction *Action;
        QToolButton *Button;
        TActionRow Row;
    } actions[] = {
        {f.NewStreet,
         f.NewStreetSB,
         {.Name = "NewStreet",
          .Execute =
              [this] {
                  holder_.NewStreet();
                  RefreshAll();
              }}},
        {f.OpenStreet,
         f.OpenStreetSB,
         {.Name = "OpenStreet",
          .Execute =
              [this] {
                  if (holder_.OpenWithDialog() >= 0)
                      holder_.DropEmptyStreets();
                  RefreshAll();
              }}},
        {f.SaveStreet,
         f.SaveStreetSB,
         {.Name = "SaveStreet",
          .Execute =
              [this] {
                  if (holder_.ActiveIndex() >= 0)
                      holder_.SaveStreet(holder_.ActiveIndex());
                  RefreshAll();
              }}},
        {f.SaveAll,
         f.SaveAllSB,
         {.Name = "SaveAll",
          .Execute =
              [this] {
                  holder_.SaveAll();
                  RefreshAll();
              }}},
        {f.Groups, f.GroupsSB, {.Name = "Groups", .Execute = [this] { groupsMenu_->popup(QCursor::pos()); }}},
        {f.ShowPlan, f.MainPlanSB, {.Name = "ShowPlan", .Execute = [this] { ShowPlan(); }}},
        {f.ShowVideo, f.VideoPlanSB, {.Name = "ShowVideo", .Execute = [this] { ShowVideo(); }}},
        {f.PrintSetup,
         f.PrintSetupSB,
         {.Name = "PrintSetup",
          .Visible = [this] { return static_cast<bool>(printSetup_); },
          .Execute =
              [this] {
                  if (printSetup_)
                      printSetup_();
              }}},
        {f.SaveAs,
         nullptr,
         {.Name = "SaveAs",
          .Execute =
              [this] {
                  // SaveAs stays enabled even with no street; it goes through CurrentStreet before
                  // saving the active index.
                  CurrentStreet();
                  holder_.SaveStreetAs(holder_.ActiveIndex());
                  RefreshAll();
              }}},
    };
    for (const auto &t : actions) {
        // A toolbar button follows its action, so a hidden action (print setup without a handler)
        // hides its button too.
        BindActionRow(*t.Action, t.Row);
        if (t.Button != nullptr) {
            t.Button->setDefaultAction(t.Action);
            t.Button->setVisible(t.Action->isVisible());
        }
        addAction(t.Action);
    }
    f.DetailSB->setIcon(ImageData().ActionIcon(QStringLiteral("Detail"), QStringLiteral("Д")));
    connect(f.DetailSB, &QToolButton::toggled, this, [this](bool down) {
        // Button down means geometry only; up adds the technical layer.
        const uint32_t mode = down ? DrawModeGeometry : DrawModeGeometry | DrawModeTechnical;
        planDrawer_->DrawMode = mode;
        videoDrawer_->DrawMode = mode;
        RefreshAll();
    });

    // Menu items run the actions; they show the action's shortcut but leave the key to the action.
    const std::pair<QAction *, QAction *> items[] = {
        {f.NewStreetMI, f.NewStreet}, {f.OpenFileMI, f.OpenStreet}, {f.SaveFileMI, f.SaveStreet},
        {f.SaveAllMI, f.SaveAll},     {f.SaveFileAsMI, f.SaveAs},   {f.ShowPlanMI, f.ShowPlan},
        {f.ShowVideoMI, f.ShowVideo},
    };
    for (const auto &[item, action] : items) {
        QAction *a = action;
        QAction *mi = item;
        // With a widget-only shortcut context the menu item shows the key but never fires it, so
        // each key press runs its action just once.
        mi->setShortcutContext(Qt::WidgetShortcut);
        auto sync = [a, mi] {
            mi->setEnabled(a->isEnabled());
            mi->setShortcut(a->shortcut());
        };
        sync();
        // The item copies the action's enabled state and key now and on every change, so swapped
        // shortcuts (ShowPlan/ShowVideo) show in the menu.
        connect(a, &QAction::changed, mi, sync);
        connect(mi, &QAction::triggered, a, [a] { a->trigger(); });
    }
    // The second separator of the File menu: recent files follow it.
    const QList<QAction *> fileItems = f.FileMI->actions();
    QAction *anchor = nullptr;
    // After this loop anchor is the last separator in the File menu; recent entries are placed
    // after it.
    for (QAction *a : fileItems)
        if (a->isSeparator())
            anchor = a;
    if (anchor != nullptr) {
        anchor->setObjectName(QStringLiteral("RecentStartMI"));
        for (QAction *a : fileItems)
            if (a->isSeparator() && a != anchor) {
                // Only the first separator other than the anchor gets the name N1; the rest keep
                // theirs.
                a->setObjectName(QStringLiteral("N1"));
                break;
            }
    }
    connect(f.FileMI, &QMenu::aboutToShow, this,
            [this, anchor] { holder_.BuildRecentMenu(ui_->FileMI, anchor); });

    // The popup of the street tabs.
    tabsMenu_ = new QMenu(this);
    tabsMenu_->setObjectName(QStringLiteral("TabsMenu"));
    tabsMenu_->addAction(QStringLiteral("Сохранить"), f.SaveStreet, &QAction::trigger);
    tabsMenu_->addAction(QStringLiteral("Сохранить как..."), f.SaveAs, &QAction::trigger);
    QAction *close = tabsMenu_->addAction(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("CloseStreetMI"));
    // Closes the active street, whichever tab the menu was opened on.
    connect(close, &QAction::triggered, this, [this] { CloseStreetPage(holder_.ActiveIndex()); });
    // The page the menu was opened on (the active one when it was opened off every tab).
    QAction *closePage = tabsMenu_->addAction(QStringLiteral("Закрыть страницу"));
    closePage->setObjectName(QStringLiteral("ClosePageMI"));
    connect(closePage, &QAction::triggered, this,
            [this] { CloseStreetPage(tabsMenuPage_ >= 0 ? tabsMenuPage_ : holder_.ActiveIndex()); });
    QAction *closeAll = tabsMenu_->addAction(QStringLiteral("Закрыть все"));
    closeAll->setObjectName(QStringLiteral("CloseAllMI"));
    connect(closeAll, &QAction::triggered, this, [this] {
        if (holder_.CanCloseAll())
            holder_.CloseAll();
        RefreshAll();
    });
    connect(f.StreetsTab, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // tabAt gives -1 when the click is off every tab, which the page item below treats as the
        // active street.
        tabsMenuPage_ = ui_->StreetsTab->tabAt(pos);
        tabsMenu_->popup(ui_->StreetsTab->mapToGlobal(pos));
    });
    // Programmatic tab changes also emit this signal; StreetsTabChanged drops them through
    // updatingTabs_.
    connect(f.StreetsTab, &QTabBar::currentChanged, this, &TMainForm::StreetsTabChanged);
}

void TMainForm::CloseStreetPage(int index) {
    // The street asks about unsaved changes itself; an index gone meanwhile closes nothing.
    if (index >= 0 && index < holder_.Count())
        holder_.CloseStreet(index, false);
    // Refreshes even when nothing was closed, so the tabs match the holder again.
    RefreshAll();
}

void TMainForm::SetupView() {
    Ui::MainForm &f = *ui_;
    f.DrawBox->OnContextReady = [this] {
        // The renderer can only be made once the view has a context; a stale picture is marked so
        // it is drawn on the new one.
        CreateRenderer();
        RefreshAll();
    };
    f.DrawBox->OnPictureWanted = [this] { RefreshAll(); };
    f.DrawBox->OnMouseDown = [this](TMouseEvents *, const TMouseEventArgs &e) {
        // Mouse events go to the current mode only; with no mode set they are dropped.
        if (mouseMode_)
            mouseMode_->MouseDown(e);
    };
    f.DrawBox->OnMouseMove = [this](TMouseEvents *, const TMouseEventArgs &e) {
        if (mouseMode_)
            mouseMode_->MouseMove(e);
    };
    f.DrawBox->OnMouseUp = [this](TMouseEvents *, const TMouseEventArgs &e) {
        if (mouseMode_)
            mouseMode_->MouseUp(e);
    };
    // Resizes of the panel are caught in eventFilter to lay out the view and its overlay panels by
    // hand.
    f.DrawPanel->installEventFilter(this);
    // The action and coordinate panels sit over the view, so they are raised above it.
    f.ActionPanel->raise();
    f.CoordsPanel->raise();
    // The view side takes all extra height; the info panel keeps its size when the window grows.
    f.InfoSplitter->setStretchFactor(0, 1);
    f.InfoSplitter->setStretchFactor(1, 0);
    // The grid does not repaint while a new picture is pending, and is rebuilt after each drawn
    // picture.
    f.InfoGrid->PaintBlocked = [this] { return needRedraw_; };
    f.StreetsTab->setExpanding(false);
    f.StreetsTab->setDrawBase(false);
    f.StreetsTab->setMaximumHeight(22);
    f.StreetsTab->setIconSize(QSize(16, 16));
    f.FileNameLabel->setContentsMargins(4, 0, 4, 0);
}

void TMainForm::RestoreSettings() {
    TItemTypeSet layers = NamesToTypeSet(RegReadString(SectionCp(), Cp1251String("VisibleLayers")));
    // An empty or unreadable stored list means every layer is visible.
    visibleLayers_ = layers.IsEmpty() ? FullTypeSet() : layers;
    RestoreWidgetPos(this, true);
    int infoHeight = RegReadInteger(SectionCp(), Cp1251String("InfoPanel_Height"));
    if (infoHeight <= 0)
        infoHeight = ui_->InfoPanel->minimumHeight();
    // The stored height is capped at half the window, but never below the panel's minimum; e.g.
    // window 800, minimum 100, stored 600 gives min(600, max(100, 400)) = 400, so the sizes are
    // {400, 400}.
    infoHeight = std::min(infoHeight, std::max(ui_->InfoPanel->minimumHeight(), height() / 2));
    // max keeps the view pane at least one pixel tall when the window is shorter than the info
    // panel.
    ui_->InfoSplitter->setSizes({std::max(1, height() - infoHeight), infoHeight});
}

void TMainForm::SaveSettings() {
    // Runs from the destructor, so only std::exception is caught here; other exception types still
    // leave it.
    try {
        SaveWidgetPos(this, true);
        RegWriteString(SectionCp(), Cp1251String("VisibleLayers"), TypeSetToNames(visibleLayers_));
        RegWriteInteger(SectionCp(), Cp1251String("InfoPanel_Height"), ui_->InfoPanel->height());
    } catch (const std::exception &) {
        // Settings that cannot be written are no reason to fail the end of the program.
    }
}

// ---- Refresh

void TMainForm::RefreshAll() {
    if (destroying_)
        return;
    // The flag is set before anything else, so even an early return below leaves the picture
    // marked for the next tick.
    needRedraw_ = true;
    if (mouseMode_ && !mouseMode_->CheckContext()) {
        // That call runs RefreshAll again without the mode, so returning here keeps the rest from
        // running twice.
        SetMouseMode(nullptr); // refreshes
        return;
    }
    UpdateContextModules();
    TFloatingAction::UpdateAll();
    TFloatingAction::LayoutButtons(ui_->ActionPanel);
    UpdateListeners.Call();
    UpdateStreetTabs();
    UpdateSaveActions();
}

void TMainForm::UpdateSaveActions() {
    const TStreetStructure *street = holder_.FindActiveStreet();
    ui_->SaveStreet->setEnabled(street != nullptr && street->Modified());
    // Save As stays enabled even with no street or no change.
    ui_->SaveAs->setEnabled(true);
    ui_->SaveAll->setEnabled(holder_.AnyUnsaved());
}

void TMainForm::SetMouseMode(TMouseEvents *mode) {
    mouseMode_ = mode;
    // The cursor is cleared first so a mode with no cursor of its own shows the default one.
    ui_->DrawBox->unsetCursor();
    if (mode != nullptr) {
        // Activate may delete the mode; the guard stops the cursor being read from a deleted
        // object.
        QPointer<TMouseEvents> guard(mode);
        mode->Activate();
        if (guard && mode->Cursor != NoCursor)
            ui_->DrawBox->setCursor(ScreenCursor(mode->Cursor));
    }
    RefreshAll();
}

void TMainForm::SetVisibleLayers(const TItemTypeSet &layers) {
    visibleLayers_ = layers;
    RefreshAll();
}

TStreetStructure &TMainForm::CurrentStreet() {
    return holder_.ActiveStreet();
}

QString TMainForm::GetActiveFileName() const {
    return holder_.ActiveFileName();
}

void TMainForm::UpdateStreetTabs() {
    QTabBar &tabs = *ui_->StreetsTab;
    // Adding, removing and selecting tabs below emit currentChanged; the flag makes
    // StreetsTabChanged ignore them.
    updatingTabs_ = true;
    const QStringList names = holder_.GetShortNames();
    while (tabs.count() > names.size())
        tabs.removeTab(tabs.count() - 1);
    while (tabs.count() < names.size())
        tabs.addTab(QString());
    for (int i = 0; i < names.size(); ++i) {
        if (tabs.tabText(i) != names[i])
            tabs.setTabText(i, names[i]);
        const int image = TabImageIndex(holder_.Streets(i));
        // Tab data stores the image index plus one, so a new tab, whose empty data reads as 0,
        // never matches a real image and gets its icon; e.g. an idle street needs 1, sees 0, and
        // is drawn.
        if (tabs.tabData(i).toInt() != image + 1) {
            tabs.setTabData(i, image + 1);
            tabs.setTabIcon(i, TabImage(image));
        }
    }
    // With no active street the tab bar keeps its current index.
    if (holder_.ActiveIndex() >= 0 && tabs.currentIndex() != holder_.ActiveIndex())
        tabs.setCurrentIndex(holder_.ActiveIndex());
    tabs.setVisible(holder_.Count() > 0);
    const QString file = holder_.ActiveFileName();
    if (ui_->FileNameLabel->text() != file)
        ui_->FileNameLabel->setText(file);
    updatingTabs_ = false;
}

void TMainForm::StreetsTabChanged(int index) {
    // Clicking the active tab again does nothing.
    if (updatingTabs_ || index < 0 || index == holder_.ActiveIndex())
        return;
    // The view of the street being left is taken before switching, so in all-streets drawing the
    // new street opens on the same spot.
    const TStreetView view = CurrentStreet().View();
    holder_.SetActiveIndex(index);
    if (planDrawer_->AllStreetsDraw)
        planDrawer_->SetView(view);
    emit ActiveStreetChanged();
    // Choosing a street always brings back the plan view.
    ShowPlan();
    RefreshAll();
}

// ---- Renderer and drawing

void TMainForm::CreateRenderer() {
    // The old renderer goes before the new one is made; on failure renderer_ stays empty and
    // DrawTick skips drawing.
    renderer_.reset();
    if (ui_->DrawBox->context() == nullptr)
        return; // the view is not shown yet: made when its context is
    try {
        renderer_ = std::make_unique<TDisplayRenderer>(ui_->DrawBox);
    } catch (const ED3DError &e) {
        // Only D3D errors are shown to the user; any other exception leaves this method.
        UserPrompts().ShowMessage(TPromptKind::Error,
                                  QString::fromStdString(DeviceCreateFailedText(e.Result())) +
                                      QStringLiteral("\n") + QString::fromUtf8(e.what()));
    }
    // Forces a full picture on the new renderer at the next tick.
    needRedraw_ = true;
}

bool TMainForm::DrawTick() {
    // False means nothing was drawn: teardown, nothing stale, no renderer yet, or no drawer.
    if (destroying_ || !needRedraw_ || !renderer_ || activeDrawer_ == nullptr)
        return false;
    // Cleared before drawing, so a refresh made during this draw marks the picture for the next
    // tick.
    needRedraw_ = false;
    TdxRenderer &r = *renderer_;
    ResetDrawCounters();
    try {
        r.BeginDraw();
        try {
            activeDrawer_->Draw(visibleLayers_);
            DrawListeners.Call(activeDrawer_->DrawParams);
        } catch (...) {
            // The scene is closed whatever happened, or every later draw would fail on it.
            try {
                r.EndDraw();
            } catch (...) {
            }
            throw;
        }
        r.EndDraw();
        // A lost target reported by the drawer is turned into the same error as a lost device, so
        // both take the path below.
        if (activeDrawer_->EndDraw() == D3DERR_DEVICELOST)
            throw ED3DError("IDirect3DDevice9.Present", D3DERR_DEVICELOST, "the view lost its target");
    } catch (const ED3DError &e) {
        // Errors other than a lost device propagate out of the tick, and the timer restarts
        // anyway.
        if (e.Result() != D3DERR_DEVICELOST)
            throw;
        // The view's GL context went: a new renderer on the new one, and the picture again.
        CreateRenderer();
        return false;
    }
    // Only after a good draw: the view is told, the grid unblocked and rebuilt, and the caption
    // updated.
    ui_->DrawBox->PictureDrawn();
    ui_->InfoGrid->Rebuild(TInfoGrid::CollectLines());
    UpdateCaption();
    return true;
}

void TMainForm::UpdateCaption() {
    // glibc keeps no count of the blocks in use; the caption shows the bytes.
    const struct mallinfo2 m = mallinfo2();
    const QString caption =
        QStringLiteral("%1.  Mem usage %2").arg(QLatin1String(Caption)).arg(m.uordblks + m.hblkhd);
    // The title is set only when the text differs, so the 10 ms ticks do not reset it each time.
    if (caption != caption_) {
        caption_ = caption;
        setWindowTitle(caption);
    }
}

void TMainForm::SetVideoDrawer(std::unique_ptr<TDrawerObject> drawer) {
    // A null drawer is ignored and the current one kept.
    if (!drawer)
        return;
    const bool active = activeDrawer_ == videoDrawer_.get();
    // The new drawer takes over the detail mode and size fallback, so switching drawers does not
    // change what is drawn.
    drawer->DrawMode = videoDrawer_->DrawMode;
    drawer->SizeFallback = videoDrawer_->SizeFallback;
    videoDrawer_ = std::move(drawer);
    // The old drawer is gone after the move, so activeDrawer_ is pointed at the new one when the
    // old was active.
    if (active)
        activeDrawer_ = videoDrawer_.get();
    RefreshAll();
}

void TMainForm::ShowPlan() {
    // Already active: the shortcuts are not swapped.
    if (activeDrawer_ == planDrawer_.get())
        return;
    activeDrawer_ = planDrawer_.get();
    RefreshAll();
    // The two shortcuts swap after each switch, so the key just used now turns back; e.g.
    // ShowVideo on F3 → after switching, ShowPlan holds F3 and a second F3 returns to the plan.
    const QKeySequence key = ui_->ShowPlan->shortcut();
    ui_->ShowPlan->setShortcut(ui_->ShowVideo->shortcut());
    ui_->ShowVideo->setShortcut(key);
}

void TMainForm::ShowVideo() {
    if (activeDrawer_ == videoDrawer_.get())
        return;
    activeDrawer_ = videoDrawer_.get();
    RefreshAll();
    // Same swap as in ShowPlan, so one key goes back and forth between the two views.
    const QKeySequence key = ui_->ShowPlan->shortcut();
    ui_->ShowPlan->setShortcut(ui_->ShowVideo->shortcut());
    ui_->ShowVideo->setShortcut(key);
}

// ---- Settings values of the window

bool TMainForm::VideoReadOnly() const {
    // Survey files are never written unless the user asked for it.
    return RegReadBool(SectionCp(), Cp1251String("FVideoReadOnly"), true);
}

void TMainForm::SetVideoReadOnly(bool value) {
    // Read back on each call of VideoReadOnly; no value is kept in the form.
    RegWriteBool(SectionCp(), Cp1251String("FVideoReadOnly"), value);
}

// ---- Menus

void TMainForm::MoveMenuItems(QMenu *source, QMenu *dest) {
    if (source == nullptr || dest == nullptr || source == dest)
        return;
    // A copy of the list, since removeAction changes source->actions() during the loop.
    const QList<QAction *> items = source->actions();
    for (QAction *a : items) {
        source->removeAction(a);
        dest->addAction(a);
    }
    // The emptied source menu is hidden and the filled one shown on the bar.
    UpdateMenuBar();
}

QMenu *TMainForm::MenuNamed(const QString &name) const {
    // Only menus that are direct children of the menu bar are found, by object name.
    return ui_->MainMenu->findChild<QMenu *>(name, Qt::FindDirectChildrenOnly);
}

void TMainForm::UpdateMenuBar() {
    // Empty menus are hidden from the bar, except File, which always stays.
    for (QAction *a : ui_->MainMenu->actions())
        if (QMenu *m = a->menu())
            a->setVisible(!m->isEmpty() || m == ui_->FileMI);
}

void TMainForm::SetPrintSetupHandler(std::function<void()> handler) {
    // An empty handler hides both the action and its toolbar button; the action's Visible rule
    // checks the same handler.
    printSetup_ = std::move(handler);
    const bool has = static_cast<bool>(printSetup_);
    ui_->PrintSetup->setVisible(has);
    ui_->PrintSetupSB->setVisible(has);
}

void TMainForm::SetTemporaryModes(TMouseEvents *pan, TMouseEvents *rotate) {
    // ModeForKey hands out these modes through data(); until they are set, Q and W start no
    // temporary mode.
    panMode_ = pan;
    rotateMode_ = rotate;
}

void TMainForm::BuildGroupsMenu() {
    QMenu &menu = *groupsMenu_;
    // Built anew each time from the active street's group list.
    menu.clear();
    TStreetStructure &street = CurrentStreet();
    const TNameValueList &groups = street.GroupNames();
    // The prefix of a group is its name up to and including the first "_".
    auto prefixOf = [](const QString &name) {
        // Example: "Road_Left" gives prefix "Road_" and a menu item "Left" under a "Road_"
        // submenu; a name without "_" gets an empty prefix and sits at the top level.
        const qsizetype cut = name.indexOf(u'_');
        return cut < 0 ? QString() : name.left(cut + 1);
    };
    std::vector<std::pair<QString, QMenu *>> prefixes;
    // First pass: one submenu for each distinct prefix, in order of first appearance, so they come
    // before the groups at top level.
    for (int i = 0; i < groups.Count(); ++i) {
        const QString prefix = prefixOf(ToQString(groups.Names(i)));
        if (prefix.isEmpty() ||
            std::any_of(prefixes.begin(), prefixes.end(), [&](const auto &p) { return p.first == prefix; }))
            continue;
        prefixes.emplace_back(prefix, menu.addMenu(prefix));
    }
    const bool hasSelection = street.Selection().Count() > 0;
    for (int i = 0; i < groups.Count(); ++i) {
        const Cp1251String name = groups.Names(i);
        const QString qname = ToQString(name);
        const QString prefix = prefixOf(qname);
        QMenu *parent = &menu;
        for (const auto &[p, m] : prefixes)
            if (p == prefix)
                parent = m;
        QMenu *item = parent->addMenu(prefix.isEmpty() ? qname : qname.mid(prefix.size()));
        // Values other than ON and OFF leave both switch items disabled.
        const bool on = groups.ValueFromIndex(i) == Cp1251String("ON");
        const bool off = groups.ValueFromIndex(i) == Cp1251String("OFF");
        // The name is captured by value, so the handler does not depend on the group list after
        // the menu is built.
        QAction *enable = item->addAction(QStringLiteral("Включить"), this, [this, name] {
            CurrentStreet().SetGroupValue(name, Cp1251String("ON"));
            RefreshAll();
        });
        enable->setEnabled(off);
        QAction *disable = item->addAction(QStringLiteral("Выключить"), this, [this, name] {
            CurrentStreet().SetGroupValue(name, Cp1251String("OFF"));
            RefreshAll();
        });
        disable->setEnabled(on);
        item->addAction(QStringLiteral("Выбрать"), this, [this, name] {
            // Turns the group on, then selects every item in every list whose group name matches,
            // replacing the old selection.
            TStreetStructure &s = CurrentStreet();
            s.SetGroupValue(name, Cp1251String("ON"));
            s.RefreshActiveAll();
            s.Selection().Clear();
            for (int code = 0; code < ItemTypeCount; ++code)
                for (const auto &it : s.Lists(code))
                    if (SameText(it->GroupName(), name))
                        s.Selection().AddItem(it.get());
            RefreshAll();
        });
        QAction *add = item->addAction(QStringLiteral("Добавить выбранное"), this, [this, name] {
            TStreetStructure &s = CurrentStreet();
            // Works on a copy of the slots, so renaming items does not walk the selection's own
            // storage; empty slots are skipped.
            std::vector<TAbstractItem *> selected(s.Selection().Slots());
            for (TAbstractItem *it : selected)
                if (it != nullptr)
                    it->SetGroupName(name);
            RefreshAll();
        });
        add->setEnabled(hasSelection);
    }
    if (OnEditGroups)
        menu.addAction(QStringLiteral("Редактор..."), this, [this] { OnEditGroups(); });
}

// ---- Layout of the view's panel

void TMainForm::LayoutDrawPanel() {
    Ui::MainForm &f = *ui_;
    // The view fills the whole panel; the overlay panels sit on top, actions at top left and
    // coordinates at top right.
    f.DrawBox->setGeometry(f.DrawPanel->rect());
    f.ActionPanel->move(0, 0);
    DockCoordsPanel();
}

QWidget *TMainForm::CoordsPanel() const {
    return ui_->CoordsPanel;
}

void TMainForm::DockCoordsPanel() {
    Ui::MainForm &f = *ui_;
    // Sized to its content first, so the right edge is worked out from its current width.
    f.CoordsPanel->adjustSize();
    f.CoordsPanel->move(f.DrawPanel->width() - f.CoordsPanel->width(), 0);
}

// ---- Input

bool TMainForm::OwnsWidget(QObject *object) const {
    const auto *w = qobject_cast<const QWidget *>(object);
    // True only for widgets whose top-level window is this form; objects that are not widgets
    // never match.
    return w != nullptr && w->window() == this;
}

bool TMainForm::WantsKey(QKeyEvent *event) const {
    const QKeyCombination pressed = PhysicalKeyCombination(*event);
    const int key = pressed.key();
    // Unlike KeyDown, this check also counts hidden actions whose keys match.
    for (QAction *a : actions())
        if (a->isEnabled() && ShortcutMatches(a->shortcut(), *event))
            return true;
    // Q and W are always taken, so the temporary modes see their presses.
    if (key == Qt::Key_Q || key == Qt::Key_W)
        return true;
    if (IsArrowKey(key) && PointerButtonHeld())
        return true;
    return TFloatingAction::FindByShortCut(pressed, false, true) != nullptr;
}

bool TMainForm::KeyDown(QKeyEvent *event) {
    const QKeyCombination pressed = PhysicalKeyCombination(*event);
    const int key = pressed.key();
    // The window's own commands first, as their shortcuts would have run them.
    for (QAction *a : actions())
        if (a->isEnabled() && a->isVisible() && ShortcutMatches(a->shortcut(), *event)) {
            // An auto-repeat of a command key is taken but does not run the command again.
            if (!event->isAutoRepeat())
                a->trigger();
            return true;
        }
    if (IsArrowKey(key) && PointerButtonHeld()) {
        const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
        // Each press moves the pointer one logical pixel, for fine moves while dragging.
        QCursor::setPos(QCursor::pos() + QPoint(dx, dy));
        return true;
    }
    // Every other key goes to the temporary mode, then to a matching floating action, then to the
    // key listeners.
    TempMode.KeyDown(key, event->isAutoRepeat());
    // A held key repeats only the actions made to repeat (stepping, panning), not a command or a dialog.
    if (TFloatingAction *a = TFloatingAction::FindByShortCut(pressed, false, true);
        a && (!event->isAutoRepeat() || a->AutoRep))
        a->Click();
    // A copy, since listeners receive the key by reference.
    int listenerKey = key;
    KeyListeners.Call(this, listenerKey, event->modifiers());
    // Every key press that reaches here is taken, whether or not anything used it.
    return true;
}

bool TMainForm::KeyUp(QKeyEvent *event) {
    // Releases always go to the temporary mode, so a held Q or W ends.
    TempMode.KeyUp(PhysicalKeyCombination(*event).key(), event->isAutoRepeat());
    return true;
}

bool TMainForm::Wheel(QWheelEvent *event) {
    const QPoint pos = ui_->DrawBox->mapFromGlobal(event->globalPosition().toPoint());
    const int w = ui_->DrawBox->width(), h = ui_->DrawBox->height();
    // Turns outside the view (edges count as inside) are not taken and reach the widget under the
    // pointer.
    if (pos.x() < 0 || pos.y() < 0 || pos.x() > w || pos.y() > h)
        return false;
    // The vertical delta is used first; a purely horizontal wheel is used only when it is zero.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // One notch is 120; finer wheels add up to whole notches.
    wheelRemainder_ += delta;
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    while (std::abs(wheelRemainder_) >= 120) {
        const int sign = wheelRemainder_ > 0 ? 1 : -1;
        wheelRemainder_ -= sign * 120;
        // The view works in device pixels, so the pointer position is scaled by the ratio.
        const qreal ratio = ui_->DrawBox->devicePixelRatioF();
        WheelNotch(sign, ctrl, qRound(pos.x() * ratio), qRound(pos.y() * ratio));
    }
    // Taken and refreshed even when no whole notch was reached.
    event->accept();
    RefreshAll();
    return true;
}

void TMainForm::WheelNotch(int sign, bool ctrl, int x, int y) {
    if (!PlanShown()) {
        // In the video view a notch goes to the handler as a direction and the Ctrl state, without
        // a position.
        if (OnVideoWheel)
            OnVideoWheel(sign >= 0, ctrl);
        return;
    }
    // In the plan a notch is 2 steps, or 5 with Ctrl, around the pointer's point.
    planDrawer_->WheelStep(sign * (ctrl ? 5 : 2), x, y);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    if (destroying_)
        return false;
    // Layout only; the resize still goes on to the panel.
    if (watched == ui_->DrawPanel && event->type() == QEvent::Resize) {
        LayoutDrawPanel();
        return false;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Keys the window takes come to it as key presses instead of running Qt's shortcuts.
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt send it as a KeyPress instead of running a matching
        // shortcut; keys typed into a text field are left alone.
        if (OwnsWidget(watched) && !TextInputHasFocus() && WantsKey(key)) {
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress:
        if (OwnsWidget(watched) && !TextInputHasFocus())
            return KeyDown(static_cast<QKeyEvent *>(event));
        return false;
    case QEvent::KeyRelease:
        if (OwnsWidget(watched) && !TextInputHasFocus())
            return KeyUp(static_cast<QKeyEvent *>(event));
        return false;
    case QEvent::Wheel:
        // Wheel events are taken only inside this window; Wheel itself limits them to the view.
        if (OwnsWidget(watched))
            return Wheel(static_cast<QWheelEvent *>(event));
        return false;
    default:
        return false;
    }
}

void TMainForm::changeEvent(QEvent *event) {
    // A key let go in another window never comes here: the temporary mode ends with the activation.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        TempMode.Cancel();
    QMainWindow::changeEvent(event);
}

void TMainForm::closeEvent(QCloseEvent *event) {
    // When the holder refuses (unsaved streets kept), the window stays open.
    if (!holder_.CanCloseAll()) {
        event->ignore();
        return;
    }
    holder_.CloseAll();
    // Timers stop once the streets are closed, so no tick draws on the emptied holder before the
    // form is destroyed.
    UpdateTimer.stop();
    GridTimer.stop();
    event->accept();
}
