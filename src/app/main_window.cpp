/*
 * Starts the viewer in its window; a failed start never reaches show or the timer.
 */
#include "app/main_window.h"

#include "platform/texts.h"

namespace gyrovue::app {

bool CreateMainWindow(Viewer& viewer, WindowProcedure& procedure,
                      const std::function<void()>& show) {
  platform::Window& window = viewer.GetWindow();
  window.SetHandler(&procedure);
  if (!viewer.StartViewer(kStartSize)) {
    window.ShowMessageBox(texts::kCannotStartViewer, texts::kErrorCaption);
    window.Destroy();
    return false;
  }
  // Calling an empty std::function would throw, so show may be left empty.
  if (show) show();
  viewer.UpdateClientScreenRect();
  return window.StartTimer(kStillFrameTimerMs);
}

}  // namespace gyrovue::app
