#pragma once
// What the small windows around the video view need of the main window: its video drawer, the refresh,
// the camera window, the path line of the video controls. Tests give their own.
// moc cannot read the standard library's C++20 headers.
#ifndef Q_MOC_RUN
#include "shell/ListenerList.h"
#endif

#include <QString>

#include <functional>
#include <optional>

class TVideoPlanDrawer2;

struct TVideoWindowHost {
    std::function<TVideoPlanDrawer2 *()> Drawer;
    std::function<void()> Refresh;
    // The video drawer is the active drawer.
    std::function<bool()> VideoShown;
    // Shows the main window and brings it forward.
    std::function<void()> ShowMainWindow;
    std::function<void()> RefreshCameraWindow;
    // The text of the video view's path line when the line applies now; its click.
    std::function<std::optional<QString>()> PathText;
    std::function<void()> PathClick;
    TListenerList<> *UpdateListeners = nullptr;
};

// Over the main window and the video controls while they exist (every part empty without them).
TVideoWindowHost VideoWindowHostOfMainForm();
