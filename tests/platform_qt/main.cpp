// GoogleTest with one QApplication for the whole run, prepared as the program prepares its own.
// Remembered settings go to Qt's test location, never to the user's.
#include <QStandardPaths>

#include "../support/qt_test_main.h"
#include "platform/qt/qt_window.h"

int main(int argc, char** argv) {
  return gyrovue::test_support::RunQtTests(argc, argv, [] {
    QStandardPaths::setTestModeEnabled(true);
    gyrovue::platform::qt::PrepareApplication();
  });
}
