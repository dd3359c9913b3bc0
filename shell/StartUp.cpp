/*
 * Builds the main window and the objects attached to it at start-up, and opens the files named on
 * the command line. Other modules register factories by slot and openers by file extension in one
 * static table. TStartUp's constructor calls the factories slot by slot in a fixed order and keeps
 * every object it gets in objects_. The destructor frees those objects, last made first, before
 * the context modules, the main form and the streets holder. A .zrv argument goes to the streets
 * holder; any other file goes to the first opener registered for its extension.
 */
#include "shell/StartUp.h"

#include "shell/ContextModules.h"
#include "shell/Cursors.h"
#include "shell/ImageData.h"
#include "shell/InterfaceTexts.h"
#include "shell/MainForm.h"
#include "shell/MainPlanCtrl.h"
#include "shell/StreetPlanApplication.h"
#include "shell/StreetsHolder.h"
#include "shell/SyncForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>

#include <map>

namespace {

struct TRegistrations {
    // A multimap allows several factories per slot, and they are called in the order they were
    // registered.
    std::multimap<TStartUpSlot, TStartUpFactory> Objects;
    std::vector<std::pair<QString, TCommandLineOpener>> Openers;
};

TRegistrations &Registrations() {
    // A function-local static is built on first use, so registrations made from other files'
    // static initialisers find it ready.
    static TRegistrations r;
    return r;
}

// Runs the action once, from the event loop, after the watched window is first shown: a dialog asked then
// stands over the window instead of before it.
class TFirstShow : public QObject {
public:
    TFirstShow(QWidget &window, std::function<void()> action) : window_(window), action_(std::move(action)) {
        window_.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            // The filter is removed first, so later Show events do not queue the action again.
            window_.removeEventFilter(this);
            // The zero-delay timer runs the action from the event loop once the show has been
            // handled. Using the window as context drops the call if the window is gone.
            QTimer::singleShot(0, &window_, action_);
        }
        // Returning false lets the Show event reach the window as usual.
        return false;
    }

private:
    QWidget &window_;
    std::function<void()> action_;
};

} // namespace

void RegisterStartUpObject(TStartUpSlot slot, TStartUpFactory factory) {
    Registrations().Objects.emplace(slot, std::move(factory));
}

void RegisterCommandLineOpener(const QString &extension, TCommandLineOpener opener) {
    Registrations().Openers.emplace_back(extension, std::move(opener));
}

void ClearStartUpRegistrations() {
    Registrations() = {};
}

TStartUp::TStartUp() {
    mainForm_ = std::make_unique<TMainForm>(StreetsHolder());
    // Fonts are made before the images, the cursors and every control, which come later in this
    // constructor.
    MakeSlot(TStartUpSlot::Fonts);
    ImageData();
    CursorsData();
    auto controls = std::make_unique<TMainPlanControls>(*mainForm_);
    planControls_ = controls.get();
    AddTextOwner(controls.get());
    objects_.push_back(std::move(controls));
    for (TStartUpSlot slot :
         {TStartUpSlot::VideoControls, TStartUpSlot::ItemsControl, TStartUpSlot::PointEditor,
          TStartUpSlot::CustomEditors, TStartUpSlot::ContourCoords})
        MakeSlot(slot);
    auto sync = std::make_unique<TZorvan2SyncForm>(*mainForm_);
    syncForm_ = sync.get();
    objects_.push_back(std::move(sync));
    mainForm_->UpdateMenuBar();
    mainForm_->RefreshAll();
    // Auto-saved streets are offered only after the window first appears, and CallGuarded reports
    // any failure instead of letting it escape the event loop.
    objects_.push_back(std::make_unique<TFirstShow>(*mainForm_, [this] {
        TStreetPlanApplication::CallGuarded([this] {
            OfferAutoSavedStreets();
            return true;
        });
    }));
}

TStartUp::~TStartUp() {
    // Popping one by one frees the objects in reverse order of creation, so later objects go
    // before the ones made earlier.
    while (!objects_.empty())
        objects_.pop_back();
    FreeContextModules();
    mainForm_.reset();
    FreeStreetsHolder();
}

void TStartUp::MakeSlot(TStartUpSlot slot) {
    const auto [first, last] = Registrations().Objects.equal_range(slot);
    for (auto it = first; it != last; ++it)
        if (std::unique_ptr<QObject> object = it->second(*mainForm_)) {
            // Its actions and lines have texts a user may translate.
            AddTextOwner(object.get());
            objects_.push_back(std::move(object));
        }
}

void TStartUp::ProcessCommandLine(const QStringList &arguments) {
    // A file that cannot be opened is reported and the others still open: start-up goes on.
    for (const QString &argument : arguments)
        TStreetPlanApplication::CallGuarded([&] {
            OpenCommandLineFile(argument);
            return true;
        });
}

void TStartUp::OpenCommandLineFile(const QString &argument) {
    TMainForm &form = *mainForm_;
    TStreetsHolderModule &holder = form.Holder();
    // Arguments that are not existing files are skipped silently.
    if (!QFileInfo(argument).isFile())
        return;
    if (argument.endsWith(QStringLiteral(".zrv"), Qt::CaseInsensitive)) {
        form.CurrentStreet();
        const int index = holder.OpenFiles({argument});
        // A negative index means nothing was opened, so the active street and the view stay as
        // they were.
        if (index < 0)
            return;
        holder.SetActiveIndex(index);
        holder.DropEmptyStreets();
        form.ShowPlan();
        form.MainPlanDrawer().ShowAll();
        form.RefreshAll();
        return;
    }
    // Openers are tried in registration order and only the first matching extension runs.
    for (const auto &[extension, opener] : Registrations().Openers)
        if (argument.endsWith(extension, Qt::CaseInsensitive)) {
            opener(form, argument);
            return;
        }
}

void TStartUp::OfferAutoSavedStreets() {
    TMainForm &form = *mainForm_;
    TStreetsHolderModule &holder = form.Holder();
    // A negative index means no auto-save was taken back, and the current street stays active.
    const int index = holder.OfferLeftAutoSaves();
    if (index < 0)
        return;
    holder.SetActiveIndex(index);
    holder.DropEmptyStreets();
    // The street comes back with the view it was left with.
    form.ShowPlan();
    form.RefreshAll();
}
