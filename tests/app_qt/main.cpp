// GoogleTest with one QApplication for the whole run, prepared as the program prepares its own.
#include "../support/qt_test_main.h"
#include "platform/qt/qt_window.h"

int main(int argc, char** argv) {
  return gyrovue::test_support::RunQtTests(argc, argv, gyrovue::platform::qt::PrepareApplication);
}
