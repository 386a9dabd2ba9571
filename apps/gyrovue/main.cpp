// gyrovue [SCENE.cfg]: the walk-through viewer on the desktop.
#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <QStringList>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "app/viewer.h"
#include "app/window_procedure.h"
#include "platform/qt/qt_settings_store.h"
#include "platform/qt/qt_window.h"
#include "platform/texts.h"
#include "render/band_workers.h"
#include "version.h"

namespace gyrovue::desktop {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// As the command-line tool takes it: few enough MiB that the byte count fits.
constexpr std::uint64_t kMaxTextureMemoryMiB = std::uint64_t{1} << 40;

struct Options {
  std::optional<std::string> scene;
  bool debugOut = true;
  // Empty: in the user's state folder.
  std::string debugOutPath;
  std::uint64_t textureMemoryBytes = app::kDefaultTextureMemoryBytes;
  std::optional<int> zoom;
  bool fullScreen = false;
  int threads = 0;  // 0: the machine's cores, at most 8
};

QString Text(const char* text) {
  return QString::fromUtf8(text);
}

int Usage(const QString& why) {
  if (!why.isEmpty()) std::fprintf(stderr, texts::kDesktopRefusal, why.toLocal8Bit().constData());
  std::fputs(texts::kDesktopUsage, stderr);
  return kExitUsage;
}

// A whole number of MiB from 1 to kMaxTextureMemoryMiB.
std::optional<std::uint64_t> MebibytesOf(const QString& text) {
  if (text.isEmpty() || text.size() > 13) return std::nullopt;
  std::uint64_t value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c.unicode() - '0');
  }
  if (value < 1 || value > kMaxTextureMemoryMiB) return std::nullopt;
  return value;
}

// The command-line entry whose text `decoded` came from, so a file name reaches the viewer as
// the bytes the user gave, whatever the locale's decoding made of them.
std::string RawArgument(int argc, char** argv, const QString& decoded) {
  for (int i = argc - 1; i >= 1; --i) {
    if (QFile::decodeName(argv[i]) == decoded) return argv[i];
  }
  return QFile::encodeName(decoded).toStdString();
}

struct OptionSet {
  QCommandLineOption help;
  QCommandLineOption version;
  QCommandLineOption noDebugOut;
  QCommandLineOption debugOut;
  QCommandLineOption textureMemory;
  QCommandLineOption threads;
  QCommandLineOption zoom;
  QCommandLineOption fullScreen;
};

OptionSet AddOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(Text(texts::kDesktopDescription));
  parser.addPositionalArgument(Text(texts::kDesktopSceneArgument), Text(texts::kDesktopSceneHelp),
                               Text(texts::kDesktopSceneSyntax));
  OptionSet set{
      QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                         Text(texts::kDesktopHelpHelp)),
      QCommandLineOption(QStringLiteral("version"), Text(texts::kDesktopVersionHelp)),
      QCommandLineOption(QStringLiteral("no-debug-out"), Text(texts::kDesktopNoDebugOutHelp)),
      QCommandLineOption(QStringLiteral("debug-out"), Text(texts::kDesktopDebugOutHelp),
                         Text(texts::kDesktopPathValue)),
      QCommandLineOption(
          QStringLiteral("texture-memory"),
          Text(texts::kDesktopTextureMemoryHelp).arg(app::kDefaultTextureMemoryBytes >> 20),
          Text(texts::kDesktopMibValue)),
      QCommandLineOption(QStringLiteral("threads"),
                         Text(texts::kDesktopThreadsHelp)
                             .arg(render::kMaxDrawThreads)
                             .arg(render::kDefaultMaxDrawThreads),
                         Text(texts::kDesktopCountValue)),
      QCommandLineOption(QStringLiteral("zoom"), Text(texts::kDesktopZoomHelp),
                         Text(texts::kDesktopCountValue)),
      QCommandLineOption(QStringLiteral("fullscreen"), Text(texts::kDesktopFullScreenHelp)),
  };
  parser.addOptions({set.help, set.version, set.noDebugOut, set.debugOut, set.textureMemory,
                     set.threads, set.zoom, set.fullScreen});
  return set;
}

// The scene file and the options that run the viewer; answers the exit status when one of them
// is refused.
std::optional<int> ReadRunOptions(const QCommandLineParser& parser, const OptionSet& set, int argc,
                                  char** argv, Options& options) {
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) return Usage(Text(texts::kDesktopTwoScenes));
  if (!positional.isEmpty()) {
    if (positional.front().isEmpty()) return Usage(Text(texts::kDesktopEmptySceneName));
    options.scene = RawArgument(argc, argv, positional.front());
  }
  options.debugOut = !parser.isSet(set.noDebugOut);
  if (parser.isSet(set.debugOut)) {
    if (!options.debugOut) return Usage(Text(texts::kDesktopDebugOutTwice));
    if (parser.value(set.debugOut).isEmpty()) return Usage(Text(texts::kDesktopEmptyDebugOut));
    options.debugOutPath = RawArgument(argc, argv, parser.value(set.debugOut));
  }
  if (parser.isSet(set.zoom)) {
    const QString text = parser.value(set.zoom);
    if (text.size() != 1 || text[0] < QLatin1Char('1') || text[0] > QLatin1Char('4'))
      return Usage(Text(texts::kDesktopBadZoom));
    options.zoom = text[0].unicode() - '0';
  }
  options.fullScreen = parser.isSet(set.fullScreen);
  if (parser.isSet(set.textureMemory)) {
    const std::optional<std::uint64_t> mib = MebibytesOf(parser.value(set.textureMemory));
    if (!mib) {
      return Usage(Text(texts::kDesktopBadTextureMemory).arg(kMaxTextureMemoryMiB));
    }
    options.textureMemoryBytes = *mib << 20;
  }
  if (parser.isSet(set.threads)) {
    bool number = false;
    const int n = parser.value(set.threads).toInt(&number);
    if (!number || n < 1 || n > render::kMaxDrawThreads)
      return Usage(Text(texts::kDesktopBadThreads).arg(render::kMaxDrawThreads));
    options.threads = n;
  }
  return std::nullopt;
}

// Answers the exit status when the program is to end before it starts.
std::optional<int> ParseCommandLine(int argc, char** argv, Options& options) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QFile::decodeName(argv[i]);

  QCommandLineParser parser;
  const OptionSet set = AddOptions(parser);
  if (!parser.parse(arguments)) return Usage(parser.errorText());
  if (parser.isSet(set.help)) {
    // Without an application object the parser does not know the program's name yet.
    QString text = parser.helpText();
    text.replace(QStringLiteral("<executable_name>"), QStringLiteral("gyrovue"));
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return kExitOk;
  }
  if (parser.isSet(set.version)) {
    std::printf(texts::kDesktopVersion, kVersion);
    return kExitOk;
  }
  return ReadRunOptions(parser, set, argc, argv, options);
}

int Run(const Options& options) {
  // Qt's own command-line options are not ours to offer: it sees only the program name. Qt keeps
  // these until the application object goes, which is before they do.
  int qtArgc = 1;
  char programName[] = "gyrovue";
  char* qtArgv[] = {programName, nullptr};
  platform::qt::PrepareApplication();
  QApplication application(qtArgc, qtArgv);
  // Qt took the user's locale; numbers we print are written the same in every locale.
  std::setlocale(LC_NUMERIC, "C");

  platform::qt::QtWindow window;
  window.SetAboutText(texts::kAboutName, kVersion, texts::kAboutDescription);
  app::ViewerOptions viewerOptions;
  viewerOptions.textureMemoryBytes = options.textureMemoryBytes;
  viewerOptions.drawThreads = options.threads;
  if (options.debugOut) {
    if (options.debugOutPath.empty()) {
      viewerOptions.debugOutPath =
          geometry::StateFolderDebugOutPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
      viewerOptions.debugOutFolder = geometry::DebugOutSink::MissingFolder::kCreatePrivate;
    } else {
      viewerOptions.debugOutPath = options.debugOutPath;
    }
  }
  app::Viewer viewer(window, viewerOptions);
  app::WindowProcedure procedure(viewer);
  platform::qt::QtSettingsStore remembered;

  const auto show = [&] {
    // The zoom is known before the window first shows, so it opens at its size.
    procedure.UseSettings(&remembered, options.zoom);
    window.Show();
    if (options.fullScreen)
      procedure.HandleMessage(platform::Message::Command(platform::CommandId::kFullScreen));
  };
  if (!app::CreateMainWindow(viewer, procedure, show)) {
    viewer.ShutDownViewer();
    window.SetHandler(nullptr);
    return kExitFailure;
  }
  // A scene that cannot be opened has shown its messages; the viewer goes on without one.
  if (options.scene) procedure.OpenSceneFile(*options.scene);
  const int code = window.Run();
  window.SetHandler(nullptr);
  return code;
}

}  // namespace
}  // namespace gyrovue::desktop

int main(int argc, char** argv) {
  using namespace gyrovue::desktop;
  QCoreApplication::setApplicationName(QStringLiteral("gyrovue"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
  Options options;
  if (const std::optional<int> status = ParseCommandLine(argc, argv, options)) return *status;
  return Run(options);
}
