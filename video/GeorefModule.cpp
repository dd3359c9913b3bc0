/*
 * Puts the two georeferencing commands into the main window's "StreetMI" menu and runs them. The
 * transform command keeps one non-modal transform window. It is made on first use and connected to
 * the street holder's closing signal. The origin command edits the current street's ECEF origin in
 * a dialog. Actions this module creates belong to the menu and are tracked through guarded
 * pointers, so the destructor deletes only those still alive. Registration adds a start-up factory
 * in the ContourCoords slot that makes the module from the main form.
 */
#include "shell/MainMenu.h"
#include "video/GeorefModule.h"

#include "model/StreetStructure.h"
#include "shell/MainForm.h"
#include "shell/StartUp.h"
#include "shell/StreetsHolder.h"
#include "video/ECEFEditorForm.h"
#include "video/StreetTransformForm.h"

#include <QAction>
#include <QMenu>

#include <cstring>
#include <functional>

TGeorefModule::TGeorefModule(TMainForm &form) : form_(form) {
    QMenu *menu = form.MenuNamed(QStringLiteral("StreetMI"));
    // Without the Street menu no entries are bound or added, and the menu bar is not updated.
    if (menu == nullptr)
        return;
    const struct {
        const char *Name, *Caption;
        std::function<void()> Run;
    } entries[] = {
        {"TransformStreetMI", "Преобразование координат", [this] { ShowTransform(); }},
        {"ECEF_Map0_MI", "Глобальные координаты", [this] { EditStreetOrigin(); }},
    };
    for (const auto &entry : entries) {
        // The menu bar's own entry of that name takes the handler; a bar without it gets one of ours.
        if (BindMenuEntry(form, QString::fromLatin1(entry.Name), this, entry.Run))
            continue;
        // The menu holds the entry, so that it is found under the main window like the others.
        auto *action = new QAction(QString::fromUtf8(entry.Caption), menu);
        action->setObjectName(QString::fromLatin1(entry.Name));
        connect(action, &QAction::triggered, this, entry.Run);
        menu->addAction(action);
        actions_.push_back(action);
    }
    form.UpdateMenuBar();
}

TGeorefModule::~TGeorefModule() {
    // A QPointer gives null once its object is destroyed, and deleting null does nothing, so only
    // live objects are deleted here.
    delete transform_.data();
    for (const QPointer<QAction> &action : actions_)
        delete action.data();
}

TStreetTransformForm *TGeorefModule::TransformWindow() const {
    return transform_.data();
}

TStreetTransformForm *TGeorefModule::ShowTransform() {
    // The guarded pointer is null before first use and after the window was destroyed, and a new
    // window is made in both cases.
    if (!transform_) {
        transform_ = new TStreetTransformForm(StreetTransformHostOf(form_), &form_);
        // Connected only when the window is made, so each window gets the closing signal once.
        connect(&form_.Holder(), &TStreetsHolderModule::StreetClosing, transform_.data(),
                &TStreetTransformForm::StreetClosing);
    }
    transform_->show();
    transform_->raise();
    transform_->activateWindow();
    return transform_.data();
}

void TGeorefModule::EditStreetOrigin() {
    TStreetStructure &street = form_.CurrentStreet();
    const TEcefMapRec before = street.GetEcefMap();
    TEcefMapRec origin = before;
    // An OK that changes nothing leaves the street as saved.
    if (EditECEF(QStringLiteral("Ноль локальной СК"), origin) &&
        std::memcmp(&origin, &before, sizeof origin) != 0)
        street.SetEcefMap(origin);
    // The view is refreshed whether or not the dialog changed anything.
    form_.RefreshAll();
}

void RegisterGeorefModule() {
    static const bool done = [] {
        RegisterStartUpObject(TStartUpSlot::ContourCoords,
                              [](TMainForm &form) { return std::make_unique<TGeorefModule>(form); });
        return true;
    }();
    (void)done;
}
