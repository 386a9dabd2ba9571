// The body of a Qt test program's main: GoogleTest with one QApplication for the whole run, on
// Qt's offscreen platform unless the environment names another.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <cstdio>

namespace gyrovue::test_support {

// Every fixed-size change on the offscreen platform says it cannot pass size hints on.
inline void QuietQtMessages(QtMsgType type, const QMessageLogContext& context,
                            const QString& text) {
  if (text.contains(QLatin1String("propagateSizeHints"))) return;
  const QByteArray line = qFormatLogMessage(type, context, text).toLocal8Bit();
  std::fprintf(stderr, "%s\n", line.constData());
}

// `beforeApplication` runs once the platform is chosen and before the QApplication exists.
inline int RunQtTests(int argc, char** argv, void (*beforeApplication)() = nullptr) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the cases needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietQtMessages);
  if (beforeApplication != nullptr) beforeApplication();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace gyrovue::test_support
