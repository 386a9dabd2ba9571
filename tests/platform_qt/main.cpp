// GoogleTest with one QApplication for the whole run.
#include "../support/qt_test_main.h"

int main(int argc, char** argv) {
  return gyrovue::test_support::RunQtTests(argc, argv);
}
