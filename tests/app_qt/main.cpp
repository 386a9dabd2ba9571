// GoogleTest with one QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <cstdio>

#include "platform/qt/qt_window.h"

namespace {

// Every fixed-size change on the offscreen platform says it cannot pass size hints on.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("propagateSizeHints"))) return;
  const QByteArray line = qFormatLogMessage(type, context, text).toLocal8Bit();
  std::fprintf(stderr, "%s\n", line.constData());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietMessages);
  gyrovue::platform::qt::PrepareApplication();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
