#include "platform/qt/qt_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QResizeEvent>
#include <QScreen>
#include <QStringList>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/qt/canvas.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/image_surface.h"
#include "platform/texts.h"

namespace gyrovue::platform::qt {
namespace {

// Where the tip sits relative to the pointer's hot spot: below and to the right, clear of the
// cursor image.
constexpr QPoint kToolTipOffset(16, 20);

// Paints and timer ticks reach the handler through posted events rather than from inside Qt's
// timer or paint handling, so a modal loop opened by the handler still gets them: Qt does not
// fire a timer again while its own timeout is running. At most one of each waits at a time.
QEvent::Type PaintRequestEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QEvent::Type TickRequestEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

const QString kProgramTitle = QString::fromUtf8(texts::kProgramTitle);

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// File names travel as the bytes the file system uses.
QString PathFromBytes(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string PathToBytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// One entry of QFileDialog's filter list showing exactly `filter.label`. The dialog hides the
// trailing pattern group, which holds the pattern as this system matches it: "*.*" means every
// file, also those without a dot in their name.
QString QtFilterOf(const FileFilter& filter) {
  const QString pattern = filter.pattern == "*.*" ? QStringLiteral("*") : FromBytes(filter.pattern);
  return FromBytes(filter.label) + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

}  // namespace

void PrepareApplication() {
  if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR") &&
      !qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
}

std::vector<std::string> LocalPathsOf(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    // file://otherhost/... names a file on another machine, which Qt would turn into //otherhost.
    const QString host = url.host();
    if (!url.isLocalFile() || !(host.isEmpty() || host == QLatin1String("localhost"))) continue;
    // Qt keeps a host in the local path (as a UNC name); "localhost" is this machine.
    const QString path = host.isEmpty() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    if (!path.isEmpty()) paths.push_back(PathToBytes(path));
  }
  return paths;
}

QtWindow::QtWindow()
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint) {
  setWindowTitle(kProgramTitle);
  canvas_ = new Canvas([this](const Message& m) { Dispatch(m); }, [this] { HideToolTip(); }, this);
  const WindowSize start = SizeOf(SizeChoice::kMedium);
  frame_ = {start.width, start.height};
  canvas_->SetFrameSize(frame_);
  canvas_->setFixedSize(start.width, start.height);
  setCentralWidget(canvas_);
  setFocusProxy(canvas_);
  // The window is the menu bar plus the client area, its minimum equal to its maximum.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  setAcceptDrops(true);
  createActions();
  createMenus();

  toolTip_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
  toolTip_->setTextFormat(Qt::PlainText);
  toolTip_->setPalette(QToolTip::palette());
  toolTip_->setAutoFillBackground(true);
  toolTip_->setFrameStyle(QFrame::Box | QFrame::Plain);
  toolTip_->setMargin(2);
  toolTip_->setAttribute(Qt::WA_TransparentForMouseEvents);
  toolTip_->setAttribute(Qt::WA_ShowWithoutActivating);

  aboutName_ = QCoreApplication::applicationName();
  aboutVersion_ = QCoreApplication::applicationVersion();

  connect(&tick_, &QTimer::timeout, this, [this] {
    if (tickPosted_) return;
    tickPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(TickRequestEvent()), Qt::LowEventPriority);
  });
  idle_.setInterval(0);
  connect(&idle_, &QTimer::timeout, this, [this] { IdleTurn(); });
}

QtWindow::~QtWindow() {
  handler_ = nullptr;
  destroyed_ = true;
  tick_.stop();
  idle_.stop();
  // The client area calls back into this object; it goes while the members it uses still exist.
  delete canvas_;
  canvas_ = nullptr;
}

void QtWindow::createActions() {
  struct Item {
    CommandId id;
    const char* text;
    QKeySequence shortcut;
    bool checkable;
  };
  const Item items[] = {
      {CommandId::kOpen, texts::kOpenItem, QKeySequence(Qt::CTRL | Qt::Key_O), false},
      {CommandId::kClose, texts::kCloseItem, QKeySequence(Qt::CTRL | Qt::Key_W), false},
      {CommandId::kSize, texts::kSizeItem, {}, false},
      {CommandId::kExit, texts::kExitItem, QKeySequence(Qt::CTRL | Qt::Key_Q), false},
      {CommandId::kAbout, texts::kAboutItem, {}, false},
      {CommandId::kZoom1, texts::kZoom1Item, QKeySequence(Qt::CTRL | Qt::Key_1), true},
      {CommandId::kZoom2, texts::kZoom2Item, QKeySequence(Qt::CTRL | Qt::Key_2), true},
      {CommandId::kZoom3, texts::kZoom3Item, QKeySequence(Qt::CTRL | Qt::Key_3), true},
      {CommandId::kZoom4, texts::kZoom4Item, QKeySequence(Qt::CTRL | Qt::Key_4), true},
      {CommandId::kZoomFit, texts::kZoomFitItem, QKeySequence(Qt::CTRL | Qt::Key_0), false},
      {CommandId::kFullScreen, texts::kFullScreenItem, QKeySequence(Qt::Key_F11), true},
      {CommandId::kHome, texts::kHomeItem, QKeySequence(Qt::Key_Home), false},
      {CommandId::kLevel, texts::kLevelItem, QKeySequence(Qt::Key_L), false},
      {CommandId::kCollide, texts::kCollideItem, {}, true},
      {CommandId::kKeysHelp, texts::kKeysHelpItem, QKeySequence(Qt::Key_F1), false},
  };
  for (const Item& item : items) {
    auto* action = new QAction(QString::fromUtf8(item.text), this);
    action->setShortcut(item.shortcut);
    action->setCheckable(item.checkable);
    const CommandId id = item.id;
    // As a menu command is posted: the menu has closed before the command runs. A checkable
    // item is ticked by the application, not by the click.
    connect(action, &QAction::triggered, this, [this, id, action] {
      if (action->isCheckable()) action->setChecked(!action->isChecked());
      Post(Message::Command(id));
    });
    actions_[id] = action;
    // Shortcuts stay with the window when the menu bar is hidden in full screen.
    addAction(action);
  }
  actions_[CommandId::kZoom1]->setChecked(true);
}

void QtWindow::createMenus() {
  fileMenu_ = menuBar()->addMenu(QString::fromUtf8(texts::kFileMenu));
  fileMenu_->addAction(actions_[CommandId::kOpen]);
  recentMenu_ = fileMenu_->addMenu(QString::fromUtf8(texts::kOpenRecentMenu));
  recentMenu_->menuAction()->setEnabled(false);
  fileMenu_->addAction(actions_[CommandId::kClose]);
  fileMenu_->addSeparator();
  fileMenu_->addAction(actions_[CommandId::kSize]);
  fileMenu_->addSeparator();
  fileMenu_->addAction(actions_[CommandId::kExit]);
  viewMenu_ = menuBar()->addMenu(QString::fromUtf8(texts::kViewMenu));
  for (CommandId id : {CommandId::kZoom1, CommandId::kZoom2, CommandId::kZoom3, CommandId::kZoom4,
                       CommandId::kZoomFit}) {
    viewMenu_->addAction(actions_[id]);
  }
  viewMenu_->addAction(actions_[CommandId::kFullScreen]);
  viewMenu_->addSeparator();
  viewMenu_->addAction(actions_[CommandId::kHome]);
  viewMenu_->addAction(actions_[CommandId::kLevel]);
  viewMenu_->addSeparator();
  viewMenu_->addAction(actions_[CommandId::kCollide]);
  helpMenu_ = menuBar()->addMenu(QString::fromUtf8(texts::kHelpMenu));
  helpMenu_->addAction(actions_[CommandId::kKeysHelp]);
  helpMenu_->addAction(actions_[CommandId::kAbout]);
  // The application enables its items as a menu opens.
  for (QMenu* menu : {fileMenu_, viewMenu_, helpMenu_}) {
    connect(menu, &QMenu::aboutToShow, this, [this] { updateActions(); });
    connect(menu, &QMenu::aboutToHide, this, [this] { MenuClosed(); });
  }
}

void QtWindow::MenuClosed() {
  // Once the menu is gone (and no other one opened in its place), the menu bar would keep the
  // keyboard: the arrows would reopen a menu and the next Escape only leave the bar.
  QTimer::singleShot(0, this, [this] {
    if (destroyed_ || QApplication::activePopupWidget() != nullptr) return;
    if (menuBar()->activeAction() != nullptr) menuBar()->setActiveAction(nullptr);
    if (isActiveWindow() || !menuBar()->hasFocus()) canvas_->setFocus(Qt::OtherFocusReason);
  });
}

QAction* QtWindow::CommandAction(CommandId command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

void QtWindow::SetHandler(MessageHandler* handler) {
  handler_ = handler;
  ArmIdle();
}

void QtWindow::Dispatch(const Message& message) {
  if (destroyed_) return;
  if (handler_) handler_->HandleMessage(message);
  if (message.kind == MessageKind::kCloseRequest) Destroy();
  ArmIdle();
}

void QtWindow::Post(Message message) {
  QMetaObject::invokeMethod(
      this, [this, message = std::move(message)] { Dispatch(message); }, Qt::QueuedConnection);
}

void QtWindow::Invalidate() {
  if (destroyed_) return;
  invalid_ = true;
  if (paintPosted_) return;
  paintPosted_ = true;
  // Low priority: like a window system's paint, it comes once the other waiting events are done.
  QCoreApplication::postEvent(this, new QEvent(PaintRequestEvent()), Qt::LowEventPriority);
}

bool QtWindow::event(QEvent* event) {
  if (event->type() == PaintRequestEvent()) {
    paintPosted_ = false;
    if (invalid_ && !destroyed_) {
      invalid_ = false;
      Dispatch(Message::Paint());
    }
    return true;
  }
  if (event->type() == TickRequestEvent()) {
    tickPosted_ = false;
    if (tick_.isActive() && !destroyed_) Dispatch(Message::Timer());
    return true;
  }
  return QMainWindow::event(event);
}

void QtWindow::ArmIdle() {
  // Any message may have given the handler idle work; it says so at its next turn. Inside a modal
  // loop idle work waits, as it would under a dialog's own message loop.
  if (handler_ && !destroyed_ && modalDepth_ == 0 && !pumping_ && !idle_.isActive()) idle_.start();
}

void QtWindow::IdleTurn() {
  // A zero timer fires once the waiting events are handled. A pending paint comes first; its
  // dispatch arms the idle step again.
  if (!handler_ || destroyed_ || modalDepth_ > 0 || pumping_ || paintPosted_) {
    idle_.stop();
    return;
  }
  if (!handler_->HandleIdle()) idle_.stop();
}

bool QtWindow::SetClientSize(int width, int height) {
  // Larger frames are refused, as surfaces of that size would be.
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return false;
  frame_ = {width, height};
  canvas_->SetFrameSize(frame_);
  ApplyClientArea();
  const QPoint at = pos();
  if (at.x() < 0 || at.y() < 0) move(std::max(at.x(), 0), std::max(at.y(), 0));
  Invalidate();
  return true;
}

void QtWindow::ApplyClientArea() {
  if (fullScreen_) {
    const QScreen* on = screen();
    canvas_->setFixedSize(on != nullptr ? on->geometry().size() : canvas_->size());
  } else {
    canvas_->setFixedSize(frame_.width * zoom_, frame_.height * zoom_);
  }
  layout()->activate();
}

bool QtWindow::SetZoom(int zoom) {
  if (zoom < kMinZoom || zoom > kMaxZoom || destroyed_) return false;
  zoom_ = zoom;
  if (!fullScreen_) {
    ApplyClientArea();
    // A larger window is moved back onto the screen as far as it fits.
    if (const QScreen* on = screen()) {
      const QRect area = on->availableGeometry();
      const QRect whole = frameGeometry();
      QPoint at = whole.topLeft();
      if (whole.right() > area.right()) at.setX(area.right() - whole.width() + 1);
      if (whole.bottom() > area.bottom()) at.setY(area.bottom() - whole.height() + 1);
      at.setX(std::max(at.x(), area.left()));
      at.setY(std::max(at.y(), area.top()));
      if (at != whole.topLeft()) move(at);
    }
  }
  Invalidate();
  return true;
}

int QtWindow::FittingZoom() const {
  const QScreen* on = screen();
  if (on == nullptr) return kMinZoom;
  const QSize available = on->availableGeometry().size();
  // Borders are known once the window manager has framed the window; before that only the menu
  // bar counts.
  const QSize borders = frameGeometry().size() - geometry().size();
  const Size extra{borders.width(), borders.height() + menuBar()->sizeHint().height()};
  return platform::FittingZoom(frame_, extra, {available.width(), available.height()});
}

int QtWindow::ScreenDotsPerInch() const {
  const QScreen* on = screen();
  if (on == nullptr) return 96;
  // The larger of the two: a desktop may set either to say its screen is dense.
  return static_cast<int>(
      std::lround(std::max(on->logicalDotsPerInch(), on->physicalDotsPerInch())));
}

void QtWindow::SetFullScreen(bool on) {
  if (on == fullScreen_ || destroyed_) return;
  fullScreen_ = on;
  HideToolTip();
  if (on) {
    menuBar()->hide();
    ApplyClientArea();
    showFullScreen();
  } else {
    menuBar()->show();
    showNormal();
    ApplyClientArea();
  }
  actions_[CommandId::kFullScreen]->setChecked(on);
  canvas_->setFocus(Qt::OtherFocusReason);
  Invalidate();
}

Rect QtWindow::ClientScreenRect() const {
  const QPoint topLeft = canvas_->mapToGlobal(QPoint(0, 0));
  return {topLeft.x(), topLeft.y(), topLeft.x() + canvas_->width(),
          topLeft.y() + canvas_->height()};
}

Point QtWindow::CursorPosition() const {
  // On Wayland this is the last position the window saw, which is what the still-frame test needs.
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

void QtWindow::SetCursorShape(CursorShape shape) {
  canvas_->SetPickCursor(shape == CursorShape::kPick);
}

void QtWindow::RequestClose() {
  if (destroyed_) return;
  Post(Message::CloseRequest());
}

void QtWindow::closeEvent(QCloseEvent* event) {
  // The close box asks; whether and when the window goes is the handler's and Destroy's business.
  event->ignore();
  Dispatch(Message::CloseRequest());
}

void QtWindow::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  tick_.stop();
  idle_.stop();
  invalid_ = false;
  HideToolTip();
  if (keysHelp_) keysHelp_->close();
  hide();
  if (handler_) handler_->HandleMessage(Message::Destroyed());
}

void QtWindow::PostQuit(int exitCode) {
  quitPosted_ = true;
  exitCode_ = exitCode;
  if (loop_) loop_->exit(exitCode);
}

void QtWindow::SetFocus() {
  activateWindow();
  canvas_->setFocus(Qt::OtherFocusReason);
}

bool QtWindow::StartTimer(int periodMs) {
  if (periodMs <= 0 || destroyed_) return false;
  tick_.start(periodMs);
  return true;
}

void QtWindow::EnableMenuItem(CommandId command, bool enabled) {
  if (QAction* action = CommandAction(command)) action->setEnabled(enabled);
}

void QtWindow::CheckMenuItem(CommandId command, bool checked) {
  QAction* action = CommandAction(command);
  if (action != nullptr && action->isCheckable()) action->setChecked(checked);
}

void QtWindow::SetRecentFiles(const std::vector<std::string>& paths) {
  recentMenu_->clear();
  int index = 0;
  for (const std::string& path : paths) {
    QString shown = PathFromBytes(path);
    // An ampersand in a file name is shown, not taken for a mnemonic.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString text = index < 9 ? QStringLiteral("&%1 %2").arg(index + 1).arg(shown) : shown;
    QAction* action = recentMenu_->addAction(text);
    connect(action, &QAction::triggered, this,
            [this, index] { Post(Message::Command(CommandId::kOpenRecent, index)); });
    ++index;
  }
  recentMenu_->menuAction()->setEnabled(!paths.empty());
}

void QtWindow::SetDocumentName(const std::string& name) {
  setWindowTitle(name.empty() ? kProgramTitle
                              : kProgramTitle + QString::fromUtf8(texts::kTitleSeparator) +
                                    PathFromBytes(name));
}

void QtWindow::Modal(const std::function<void()>& run) {
  ++modalDepth_;
  idle_.stop();
  HideToolTip();
  run();
  --modalDepth_;
  ArmIdle();
}

void QtWindow::ShowMessageBox(const std::string& text, const std::string& caption) {
  // A window already closed by the user takes no more boxes: a load that goes on for a moment
  // after the close must not bring up a box nobody can see the window of.
  if (destroyed_) return;
  QMessageBox box(QMessageBox::NoIcon, FromBytes(caption), FromBytes(text), QMessageBox::Ok, this);
  // Texts may carry names read from files: never let them be taken for markup.
  box.setTextFormat(Qt::PlainText);
  Modal([&box] { box.exec(); });
}

SizeChoice QtWindow::RunSizeDialog(SizeChoice current) {
  SizeDialog dialog(current, this);
  Modal([&dialog] { dialog.exec(); });
  return dialog.Choice();
}

void QtWindow::SetAboutText(const std::string& name, const std::string& version,
                            const std::string& description) {
  aboutName_ = FromBytes(name);
  aboutVersion_ = FromBytes(version);
  aboutDescription_ = FromBytes(description);
}

void QtWindow::RunAboutDialog() {
  AboutDialog dialog(aboutName_, aboutVersion_, aboutDescription_, this);
  Modal([&dialog] { dialog.exec(); });
}

void QtWindow::ShowKeysHelp(const std::vector<HelpRow>& rows) {
  if (destroyed_) return;
  if (!keysHelp_) {
    QList<QPair<QString, QString>> lines;
    for (const HelpRow& row : rows)
      lines.append({FromBytes(row.input), FromBytes(row.action)});
    keysHelp_ = new KeysHelpDialog(lines, this);
  }
  keysHelp_->show();
  keysHelp_->raise();
  keysHelp_->activateWindow();
}

void QtWindow::ShowProgress(const std::string& name, std::uint64_t done, std::uint64_t total) {
  if (destroyed_) return;
  canvas_->SetProgress(PathFromBytes(name), done, total);
}

void QtWindow::HideProgress() {
  canvas_->ClearProgress();
}

void QtWindow::ProcessPendingEvents() {
  if (pumping_) return;
  // Idle work waits: the caller is in the middle of something.
  pumping_ = true;
  idle_.stop();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  pumping_ = false;
  ArmIdle();
}

std::optional<std::string> QtWindow::ChooseOpenFile(const std::vector<FileFilter>& filters) {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // Qt's own dialog everywhere, so the filter labels read exactly as given.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  QStringList names;
  for (const FileFilter& filter : filters)
    names << QtFilterOf(filter);
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    dialog.selectNameFilter(names.front());
  }
  int result = QDialog::Rejected;
  Modal([&] { result = dialog.exec(); });
  const QStringList chosen = dialog.selectedFiles();
  if (result != QDialog::Accepted || chosen.isEmpty() || chosen.front().isEmpty()) {
    return std::nullopt;
  }
  return PathToBytes(chosen.front());
}

bool QtWindow::StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return false;
  QStringList arguments;
  for (std::size_t i = 1; i < argv.size(); ++i)
    arguments << PathFromBytes(argv[i]);
  // No shell: each argument reaches the program as it is. Qt starts it in a grandchild, so it is
  // never our child to reap and outlives us.
  return QProcess::startDetached(PathFromBytes(argv.front()), arguments);
}

void QtWindow::DebugOutput(const std::string& text) {
  std::string line = text;
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<Surface> QtWindow::CreatePrimarySurface() {
  if (destroyed_) return nullptr;
  auto surface = ImageSurface::Create(frame_.width, frame_.height);
  if (!surface) return nullptr;
  surface->ShowOn(canvas_);
  return surface;
}

std::unique_ptr<Surface> QtWindow::CreateBackSurface(int width, int height) {
  return ImageSurface::Create(width, height);
}

void QtWindow::Show() {
  if (destroyed_) return;
  show();
  // Under an X server without a window manager nothing else activates the window, and keys go
  // only to an active one.
  activateWindow();
  raise();
  Invalidate();
}

int QtWindow::Run() {
  if (quitPosted_) return exitCode_;
  // The window ends the program through PostQuit, after its destroyed message.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  QEventLoop loop;
  loop_ = &loop;
  ArmIdle();
  const int code = loop.exec();
  loop_ = nullptr;
  return quitPosted_ ? exitCode_ : code;
}

void QtWindow::ShowToolTip(const std::string& text, std::optional<Point> near) {
  if (destroyed_ || modalDepth_ > 0) return;
  if (text.empty()) {
    HideToolTip();
    return;
  }
  toolTip_->setText(FromBytes(text));
  toolTip_->adjustSize();
  QPoint cursor = QCursor::pos();
  if (near) {
    const Point at = canvas_->CurrentPresentation().ToWindow(*near);
    cursor = canvas_->mapToGlobal(QPoint(at.x, at.y));
  }
  QPoint at = cursor + kToolTipOffset;
  // Kept on the screen: to the left of the pointer near the right edge, above it near the bottom.
  if (const QScreen* screen = QGuiApplication::screenAt(cursor)) {
    const QRect area = screen->availableGeometry();
    if (at.x() + toolTip_->width() > area.right()) at.setX(cursor.x() - toolTip_->width() - 4);
    if (at.y() + toolTip_->height() > area.bottom()) at.setY(cursor.y() - toolTip_->height() - 4);
    at.setX(std::max(at.x(), area.left()));
    at.setY(std::max(at.y(), area.top()));
  }
  toolTip_->move(at);
  toolTip_->show();
}

void QtWindow::HideToolTip() {
  if (toolTip_) toolTip_->hide();
}

bool QtWindow::ToolTipShown() const {
  return toolTip_ && toolTip_->isVisible();
}

QString QtWindow::ToolTipText() const {
  return toolTip_ ? toolTip_->text() : QString();
}

void QtWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  Dispatch(Message::Moved());
}

void QtWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Without a window manager another X client may resize us; the size hints alone do not stop
  // it. Take the fixed size back once the resize is over.
  if (minimumSize() == maximumSize() && event->size() != minimumSize()) {
    QTimer::singleShot(0, this, [this] {
      if (minimumSize() == maximumSize() && size() != minimumSize()) resize(minimumSize());
    });
  }
}

void QtWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Decided once per drag: reading the URLs again on every move costs a round trip to the source.
  dropAcceptable_ = !destroyed_ && !LocalPathsOf(event->mimeData()).empty();
  if (!dropAcceptable_) {
    event->ignore();
    return;
  }
  // Always a copy: accepting the source's proposed move could make it delete the file.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void QtWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!dropAcceptable_) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void QtWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = LocalPathsOf(event->mimeData());
  if (destroyed_ || paths.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // Handled after the drop is over, so the source is not kept waiting while a scene opens.
  Post(Message::FilesDropped(std::move(paths)));
}

}  // namespace gyrovue::platform::qt
