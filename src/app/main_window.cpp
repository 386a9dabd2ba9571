#include "app/main_window.h"

namespace gyrovue::app {

int CreateMainWindow(Viewer& viewer, WindowProcedure& procedure,
                     const std::function<void()>& show) {
  platform::Window& window = viewer.GetWindow();
  window.SetHandler(&procedure);
  if (!viewer.StartViewer(kSizeMedium)) {
    window.ShowMessageBox(kCannotStartMessage, kErrorCaption);
    window.Destroy();
    return 0;
  }
  if (show) show();
  viewer.UpdateClientScreenRect();
  return window.StartTimer(kStillFrameTimerMs) ? 1 : 0;
}

}  // namespace gyrovue::app
