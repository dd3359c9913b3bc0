/*
 * Builds the main window's menu bar from the single table Rows and lets later parts of the program
 * attach handlers to its entries. BuildMainMenu walks the table once, in order. For each row it
 * finds the owning menu by object name, then reuses the menu or action the window's form made, or
 * makes a new one. It moves that item to the end of its owner and sets enabled and visible from
 * the row's kind. A row whose menu is not found is skipped. BindMenuEntry, MenuEntryHasHandler and
 * BuildMainMenu share the HasHandler property.
 */
#include "shell/MainMenu.h"

#include "engine/DrawCounters.h"
#include "engine/Streams.h"
#include "model/AbstractItem.h"
#include "model/MergePoints.h"
#include "shell/GroupsEditorForm.h"
#include "shell/InfoActionStateForm.h"
#include "shell/ItemsControl.h"
#include "shell/MainForm.h"
#include "shell/MiscDrawOptionsForm.h"
#include "shell/MiscOptionsForm.h"
#include "shell/StreetUtils.h"
#include "shell/StreetsHolder.h"
#include "shell/TranslateForm.h"
#include "shell/UserPrompts.h"
#include "ui_MainForm.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

using K = TMenuRowKind;

// The modal option windows: shown, then everything follows what they changed.
template <class TForm> void ShowModalThenRefresh(TMainForm &form) {
    // Instance may yield nullptr, and then nothing is shown. exec blocks until the window closes,
    // so the refresh sees every option it changed.
    if (TForm *window = TForm::Instance()) {
        window->exec();
        form.RefreshAll();
    }
}

void EditGroups(TMainForm &form) {
    // The editor works on the street active at the click; the refresh afterwards carries its
    // changes everywhere RefreshAll reaches.
    TGroupsEditorForm::Execute(form.CurrentStreet());
    form.RefreshAll();
}

// Takes a pointer to a member of the items module, so one helper clicks any of its floating
// actions as the user would. Without the module, nothing happens.
void ClickItemsAction(TFloatingAction *TItemsControlModule::*action) {
    if (TItemsControlModule *items = TItemsControlModule::Instance())
        (items->*action)->Click();
}

// ---- The utilities

void MergeEqualPointsOfStreet(TMainForm &form) {
    // Refreshing before the message lets the plan show the merged points while the message is
    // still open.
    const int merges = MergeEqualPoints(form.CurrentStreet());
    form.RefreshAll();
    UserPrompts().ShowMessage(TPromptKind::Information, MergeCountText(merges));
}

void RefAxesByAreas(TMainForm &form) {
    AssignRefAxesByAreas(form.CurrentStreet());
    form.RefreshAll();
}

// A new street: the current one copied through the street writer, straightened along its main axis.
void Straighten(TMainForm &form) {
    TStreetStructure &source = form.CurrentStreet();
    // Nothing has been made yet, so a street without a main axis only gets the warning.
    if (!StraighteningAxis(source)) {
        UserPrompts().ShowMessage(TPromptKind::Warning, QStringLiteral("Должна быть назначена главная ось"));
        return;
    }
    // Saving and loading again gives the copy everything the street writer stores.
    TMemoryStream written;
    source.SaveToStream(written);
    TStreetsHolderModule &holder = form.Holder();
    const int index = holder.NewStreet();
    TStreetStructure &copy = holder.Streets(index);
    // From here a new street exists in the holder. Any failure while loading or straightening
    // closes it and rethrows, so no half-made street stays open.
    try {
        TMemoryStream read(written.Bytes());
        copy.LoadFromStream(read);
        StraightenCopy(source, copy);
    } catch (...) {
        holder.CloseStreet(index, true);
        form.RefreshAll();
        throw;
    }
    // The copy is drawn anew and marked modified, since it has not been saved.
    copy.InvalidateAllItems();
    copy.SetModified();
    // Activating before the signal means its listeners see the new street; ShowAll then fits the
    // plan to it.
    holder.SetActiveIndex(index);
    emit form.ActiveStreetChanged();
    form.ShowPlan();
    form.MainPlanDrawer().ShowAll();
    form.RefreshAll();
}

void CreateMap(TMainForm &form) {
    TStreetsHolderModule &holder = form.Holder();
    if (holder.Count() < 2)
        return;
    if (UserPrompts().Ask(TPromptKind::Confirmation,
                          QStringLiteral("Объединить все открытые улицы в текущую? Остальные будут закрыты."),
                          TPromptButtons::YesNo) != TPromptAnswer::Yes)
        return;
    TStreetStructure &active = holder.ActiveStreet();
    // Walks from the end, so closing street i never shifts one still to visit. With three streets
    // and the second active, index 2 is merged and closed, index 1 is skipped and index 0 is
    // merged and closed, which leaves one street.
    for (int i = holder.Count() - 1; i >= 0; --i) {
        TStreetStructure &other = holder.Streets(i);
        if (&other == &active)
            continue;
        active.Merge(other);
        holder.CloseStreet(i, true);
    }
    form.RefreshAll();
}

// Redraws timed in tens, hundreds or thousands until they take more than a tenth of a second.
void TestFps(TMainForm &form) {
    // Each pass refreshes first, so every DrawTick really draws. The max keeps the time above zero
    // for the division below.
    auto timed = [&form](int redraws) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < redraws; ++i) {
            form.RefreshAll();
            form.DrawTick();
        }
        return std::max(timer.nsecsElapsed() / 1e9, 1e-9);
    };
    int redraws = 10;
    double seconds = timed(redraws);
    // The count grows only while the last run took at most 0.1 s. If 10 redraws take 0.02 s and
    // 100 take 0.3 s, the loop stops and the rate shown is 100 / 0.3, about 333 a second.
    for (int more : {100, 1000})
        if (seconds <= 0.1)
            seconds = timed(redraws = more);
    const TDrawCounters &counters = DrawCounters();
    UserPrompts().ShowMessage(TPromptKind::Information,
                              FpsText(redraws / seconds, counters.TotalPoints, counters.DrawnPoints));
}

void CopyContourString(TMainForm &form) {
    TConnectedItems &selection = form.CurrentStreet().Selection();
    // Only the first selected item is used; an empty selection or a null first item leaves the
    // clipboard unchanged.
    if (selection.Count() > 0 && selection.Items(0) != nullptr)
        QGuiApplication::clipboard()->setText(ContourString(*selection.Items(0)));
}

// Each row names its menu in the third field, and that menu's row must come earlier, since the
// builder looks it up among menus already made. An Entry row with a null handler starts disabled
// until a later part binds one.
const TMainMenuRow Rows[] = {
    {"FileMI", "Файл", "MainMenu", K::Menu, nullptr},
    {"NewStreetMI", "Новый объект", "FileMI", K::FormEntry, nullptr},
    {"OpenFileMI", "Открыть", "FileMI", K::FormEntry, nullptr},
    {"SaveFileMI", "Сохранить", "FileMI", K::FormEntry, nullptr},
    {"SaveAllMI", "Сохранить все", "FileMI", K::FormEntry, nullptr},
    {"SaveFileAsMI", "Сохранить как...", "FileMI", K::FormEntry, nullptr},
    {"N1", "-", "FileMI", K::Separator, nullptr},
    {"RecentStartMI", "-", "FileMI", K::Separator, nullptr},

    {"StreetMI", "Улица", "MainMenu", K::Menu, nullptr},
    {"StreetInfoMI", "Сводка", "StreetMI", K::Entry, nullptr},
    {"MiscValuesMI", "Данные для паспорта", "StreetMI", K::Entry, nullptr},
    {"GroupNamesMI", "Группы", "StreetMI", K::Entry, EditGroups},
    {"RazmetParamsMI", "Параметры разметки", "StreetMI", K::Entry, nullptr},
    {"DrawOptionsMI", "Прорисовка", "StreetMI", K::Menu, nullptr},
    {"DesignBlocksMI", "Оформительские блоки", "DrawOptionsMI", K::Entry, nullptr},
    {"LineStylesMI", "Стили оформительских линий", "DrawOptionsMI", K::Entry, nullptr},
    {"FigStylesMI", "Стили оформительских фигур", "DrawOptionsMI", K::Entry, nullptr},
    {"MiscDrawOptionsMI", "Разное", "DrawOptionsMI", K::Entry,
     [](TMainForm &) {
         if (TMiscDrawOptionsForm *window = TMiscDrawOptionsForm::Instance())
             window->exec();
     }},
    {"TransformStreetMI", "Преобразование координат", "StreetMI", K::Entry, nullptr},
    {"ECEF_Map0_MI", "Глобальные координаты", "StreetMI", K::Entry, nullptr},

    {"ClipMI", "Буфер", "MainMenu", K::Menu, nullptr},
    {"CopyMI", "Копировать", "ClipMI", K::Entry,
     [](TMainForm &) { ClickItemsAction(&TItemsControlModule::CopyItemsAction); }},
    {"PasteCenterMI", "Вставить в центр", "ClipMI", K::Entry,
     [](TMainForm &) { ClickItemsAction(&TItemsControlModule::PasteItemsAction); }},
    {"PasteNoShiftMI", "Вставить без смещения", "ClipMI", K::Entry, nullptr},

    {"WinListMI", "Окна", "MainMenu", K::Menu, nullptr},
    {"RubricatorMI", "Рубрикатор", "WinListMI", K::Inert, nullptr},
    {"UserRepsMI", "Отчетник", "WinListMI", K::Inert, nullptr},
    {"ShowPlanMI", "План", "WinListMI", K::FormEntry, nullptr},
    {"ShowVideoMI", "Видео", "WinListMI", K::FormEntry, nullptr},
    {"VideoPanMI", "Видео панорама", "WinListMI", K::Entry, nullptr},
    {"LargePathMI", "Путь крупно", "WinListMI", K::Entry, nullptr},
    {"LinAxPlanMI", "Спрямленный план", "WinListMI", K::Inert, nullptr},
    {"ACAD1", "ACAD мини-экспорт", "WinListMI", K::Entry, nullptr},

    {"InterfacesMI", "Интерфейсы", "MainMenu", K::Menu, nullptr},
    {"AcadLiveImportMI", "ACAD импорт (по живому)", "InterfacesMI", K::Inert, nullptr},
    {"AcadExportMI", "ACAD экспорт", "InterfacesMI", K::Inert, nullptr},
    {"ImportACADText", "ACAD импорт (текст)", "InterfacesMI", K::Entry, nullptr},
    {"PasspData_Moskow_MI", "Вывод данных для паспорта", "InterfacesMI", K::Entry, nullptr},
    {"ReikaMI", "Рейка", "InterfacesMI", K::Hidden, nullptr},
    {"esriExportMI", "ESRI экспорт", "InterfacesMI", K::Hidden, nullptr},
    {"SVG_MI", "SVG", "InterfacesMI", K::Hidden, nullptr},
    {"YMapsMI", "Яндекс-карты", "InterfacesMI", K::Inert, nullptr},
    {"SqlMapExportMI", "SqlMap Export", "InterfacesMI", K::Inert, nullptr},
    {"realJsonMI", "real JSON", "InterfacesMI", K::Inert, nullptr},
    {"PanPublisherMI", "Запись панорам", "InterfacesMI", K::Inert, nullptr},

    {"LabMI", "Лаборатория", "MainMenu", K::Menu, nullptr},

    {"OptionsMI", "Настройки", "MainMenu", K::Menu, nullptr},
    {"DirMI", "Каталоги", "OptionsMI", K::Entry, nullptr},
    {"InfoStateMI", "Строка состояния", "OptionsMI", K::Entry, ShowModalThenRefresh<TInfoActionStateForm>},
    {"MiscOptionsMI", "Разное", "OptionsMI", K::Entry, ShowModalThenRefresh<TMiscOptionsForm>},
    {"TranslationMI", "Перевод на ходу", "OptionsMI", K::Entry,
     [](TMainForm &) { TTranslateForm::ShowTranslationTool(); }},

    {"UtilsMI", "Утилиты", "MainMenu", K::Menu, nullptr},
    {"CheckPointConnectionsMI", "Присоединение равных точек", "UtilsMI", K::Entry, MergeEqualPointsOfStreet},
    {"RazmerSelectMI", "Выборка размеров", "UtilsMI", K::Hidden, nullptr},
    {"RefAxisBySqMI", "Ссылочные оси по площадям", "UtilsMI", K::Entry, RefAxesByAreas},
    {"PasspChecksMI", "Дисциплина", "UtilsMI", K::Entry, nullptr},
    {"CreateMapMI", "Создать карту", "UtilsMI", K::Entry, CreateMap},
    {"LinearAxMI", "Спрямление", "UtilsMI", K::Entry, Straighten},
    {"MakeIRIMapMI", "Карта ровности IRI", "UtilsMI", K::Hidden, nullptr},
    {"empContourString1", "TempContourString", "UtilsMI", K::Hidden, CopyContourString},

    {"TechMI", "Технические", "MainMenu", K::Menu, nullptr},
    {"TestFPSMI", "FPS", "TechMI", K::Entry, TestFps},
    {"TuningMI", "Tuning Form", "TechMI", K::Inert, nullptr},
    {"GPSArrProbeMI", "GPSArrProbe", "TechMI", K::Inert, nullptr},
};

// A dynamic property name; an action never given it reads as false in MenuEntryHasHandler.
const char *const HandlerProperty = "HasHandler";

QString NameOf(const char *name) {
    return QString::fromLatin1(name);
}

} // namespace

std::span<const TMainMenuRow> MainMenuRows() {
    return Rows;
}

void BuildMainMenu(TMainForm &form) {
    QMenuBar &bar = *form.Form().MainMenu;
    for (const TMainMenuRow &row : Rows) {
        const QString name = NameOf(row.Name);
        const QString caption = QString::fromUtf8(row.Caption);
        // findChild searches recursively, so a submenu such as DrawOptionsMI is found inside its
        // parent menu.
        QWidget *owner = row.Menu == std::string_view("MainMenu") ? static_cast<QWidget *>(&bar)
                                                                  : bar.findChild<QMenu *>(NameOf(row.Menu));
        if (!owner)
            continue;
        QAction *action = nullptr;
        if (row.Kind == K::Menu) {
            // Menus made here take their owner as parent, which keeps them findable from the bar
            // for the rows below them.
            auto *menu = bar.findChild<QMenu *>(name);
            if (!menu) {
                menu = new QMenu(caption, owner);
                menu->setObjectName(name);
            }
            menu->setTitle(caption);
            action = menu->menuAction();
        } else {
            // Searched under the whole window, so actions the form made for FormEntry rows are
            // reused.
            action = form.findChild<QAction *>(name);
            if (!action) {
                action = new QAction(caption, owner);
                action->setObjectName(name);
                action->setSeparator(row.Kind == K::Separator);
            }
            if (row.Kind != K::Separator)
                action->setText(caption);
        }
        // Taken out and put back: the table's order is the bar's.
        owner->removeAction(action);
        owner->addAction(action);
        // FormEntry and Separator rows keep the enabled state the form gave them. For the other
        // kinds, only an Entry with a handler is enabled: GroupNamesMI starts enabled,
        // StreetInfoMI disabled.
        if (row.Kind == K::Entry || row.Kind == K::Inert || row.Kind == K::Hidden)
            action->setEnabled(row.Kind == K::Entry && row.Run != nullptr);
        action->setVisible(row.Kind != K::Hidden);
        if (row.Run != nullptr) {
            // The form is the connection's context, so the handler goes with the window.
            QObject::connect(action, &QAction::triggered, &form, [&form, run = row.Run] { run(form); });
            action->setProperty(HandlerProperty, true);
        }
    }
    form.OnEditGroups = [&form] { EditGroups(form); };
    form.UpdateMenuBar();
    InstallTranslationHotKey(&form);
}

bool BindMenuEntry(TMainForm &form, const QString &name, QObject *context, std::function<void()> run) {
    // Only the bar's actions are searched. A name the table lacks but the bar holds can still be
    // bound.
    QAction *action = form.Form().MainMenu->findChild<QAction *>(name);
    if (!action)
        return false;
    const auto row = std::find_if(std::begin(Rows), std::end(Rows),
                                  [&](const TMainMenuRow &r) { return NameOf(r.Name) == name; });
    // Inert, hidden and menu rows refuse a handler and stay disabled; Entry and FormEntry rows
    // accept one.
    if (row != std::end(Rows) && (row->Kind == K::Inert || row->Kind == K::Hidden || row->Kind == K::Menu))
        return false;
    // Qt drops this connection when context is destroyed, and the handler below then disables the
    // entry.
    QObject::connect(action, &QAction::triggered, context, [run = std::move(run)] { run(); });
    action->setEnabled(true);
    action->setProperty(HandlerProperty, true);
    // The entry has no handler again once the part that bound it goes.
    QObject::connect(context, &QObject::destroyed, action, [action] {
        action->setEnabled(false);
        action->setProperty(HandlerProperty, false);
    });
    return true;
}

bool MenuEntryHasHandler(const QAction &entry) {
    return entry.property(HandlerProperty).toBool();
}
