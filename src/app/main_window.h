// Bringing up the main window: the viewer started in it, the window procedure registered, the
// window shown and the still-frame timer running.
#pragma once

#include <functional>

#include "app/viewer.h"
#include "app/window_procedure.h"

namespace gyrovue::app {

// Registers `procedure` with the viewer's window and starts the viewer at the start size. On
// failure shows "Error, cannot start Orbiscope 95.\n", destroys the window and answers false.
// Else `show` shows the window (how is the backend's business) and the timer starts; true when it
// runs.
bool CreateMainWindow(Viewer& viewer, WindowProcedure& procedure,
                      const std::function<void()>& show);

}  // namespace gyrovue::app
