// The desktop viewer as the program puts it together: the Qt window, the viewer and the window
// procedure, driven with synthetic input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../app/room_fixture.h"
#include "../support/temp_dir.h"
#include "app/main_window.h"
#include "app/viewer.h"
#include "app/window_procedure.h"
#include "platform/qt/canvas.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/qt_settings_store.h"
#include "platform/qt/qt_window.h"
#include "render/projector.h"
#include "scene/scene_manager.h"

namespace gyrovue {

using app::CreateMainWindow;
using app::kExitNormal;
using app::SiblingLookup;
using app::Viewer;
using app::WindowProcedure;

namespace {

namespace fs = std::filesystem;
using platform::qt::QtWindow;

// Runs the desktop viewer end to end in a real Qt window. SetUp writes a room scene to a temporary
// directory and joins window, viewer and window procedure, which all tests share as fixture state.
// Tests feed in drops, mouse moves, keys and menu commands, let the event loop catch up, then
// compare the shown frame, the projector's position and the window's own state. Because commands
// and painting are deferred, an input has to be followed by Settle or a polled wait before its
// result is read.
class ViewerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_fixtures::WriteRoomScene(dir_));
    window_ = std::make_unique<QtWindow>();
    viewer_ = std::make_unique<Viewer>(*window_);
    procedure_ = std::make_unique<WindowProcedure>(*viewer_, SiblingLookup{dir_.string(), ""});
    ASSERT_TRUE(CreateMainWindow(*viewer_, *procedure_, [this] { window_->Show(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Key clicks and the focus checks depend on this being the active window, so exposure alone is
    // not enough to start a test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Settle();
  }
  // Takes things down in the reverse order of SetUp. The procedure was built on the viewer and the
  // viewer on the window, so each goes before what it refers to. The handler is cleared first so
  // that events raised while the window is being destroyed find no procedure to call.
  void TearDown() override {
    window_->SetHandler(nullptr);
    procedure_.reset();
    viewer_.reset();
    window_.reset();
  }

  // Lets the posted commands, paints and the frames they draw happen.
  static void Settle() {
    // One pass may run a command that posts further work, such as a repaint, so several passes let
    // such chains finish.
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
  }
  QWindow* Win() const { return window_->windowHandle(); }
  // Synthetic mouse events go to the top-level window, whose origin is not the canvas's: the menu
  // bar takes up room too. Tests therefore give canvas coordinates and convert them here.
  QPoint InWindow(QPoint client) const {
    return window_->ClientArea()->mapTo(window_.get(), client);
  }
  // What the window shows now.
  QImage Shown() const {
    // The deep copy keeps a "before" picture unchanged when the canvas later draws another frame.
    // With no frame shown the result is a null image.
    const QImage* image = window_->ClientArea()->ShownImage();
    return image ? image->copy() : QImage();
  }
  // Offers two files, the named one first and far.cfg second, so a test can also tell which of
  // them gets opened. Both events are sent synchronously, which is why the mime data may live on
  // the stack.
  void Drop(const std::string& name) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir_ / name).string())),
                  QUrl::fromLocalFile(QString::fromStdString((dir_ / "far.cfg").string()))});
    const QPoint at = InWindow({100, 100});
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_->ClientArea(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_->ClientArea(), &drop);
    Settle();
  }
  // Runs `inside` once a modal widget is up. It polls rather than waits: the dialog opens from
  // a posted command, inside an event loop of its own.
  void WhenModalOpens(std::function<void(QWidget*)> inside) {
    // The window owns the timer, so if no modal widget ever appears the polling ends with the
    // window.
    auto* poll = new QTimer(window_.get());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inside = std::move(inside)] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      // Stopping comes before the callback, which may run events itself and would otherwise be
      // entered again by the next tick. Deletion is deferred because the timer owns the connection
      // whose closure is still running.
      poll->stop();
      poll->deleteLater();
      inside(modal);
    });
    poll->start();
  }

  test_support::TempDir temp_{"gyrovue-viewer-window"};
  // Initialised from temp_, so it must stay declared after it.
  fs::path dir_ = temp_.Path();
  std::unique_ptr<QtWindow> window_;
  std::unique_ptr<Viewer> viewer_;
  std::unique_ptr<WindowProcedure> procedure_;
};

TEST_F(ViewerWindowTest, SizeDialogChoiceSetsTheClientSize) {
  using platform::SizeChoice;
  // Large and medium each follow a different size, so neither can pass on what the previous round
  // left behind.
  for (const SizeChoice choice : {SizeChoice::kSmall, SizeChoice::kLarge, SizeChoice::kMedium}) {
    SCOPED_TRACE(static_cast<int>(choice));
    // Armed before the command is triggered, because the dialog's own event loop holds up the test
    // body until something presses OK.
    WhenModalOpens([choice](QWidget* dialog) {
      auto radios = dialog->findChildren<QRadioButton*>();
      ASSERT_EQ(radios.size(), 3);
      // The choices count from 1 and the buttons from 0: a choice of value 2 clicks radios[1]. The
      // size check above keeps the index in range.
      radios[static_cast<int>(choice) - 1]->click();
      dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    window_->CommandAction(platform::CommandId::kSize)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this, choice] { return viewer_->CurrentSize() == choice; }));
    Settle();
    const platform::qt::WindowSize size = platform::qt::SizeOf(choice);
    EXPECT_EQ(window_->ClientArea()->size(), QSize(size.width, size.height));
    EXPECT_EQ(viewer_->CurrentSize(), choice);
    EXPECT_EQ(Shown().size(), QSize(size.width, size.height));
    EXPECT_EQ(viewer_->ClientScreenRect(), window_->ClientScreenRect());
  }
}

TEST_F(ViewerWindowTest, MenuGreysCloseWithoutASceneAndSizeWithOne) {
  // Opens the menu with a real click, so the enabled states are read as a user would see them,
  // with the menu on screen.
  const auto openFileMenu = [this] {
    QMenuBar* bar = window_->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->actionGeometry(window_->FileMenu()->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->FileMenu()->isVisible(); }));
  };
  openFileMenu();
  EXPECT_FALSE(window_->CommandAction(platform::CommandId::kClose)->isEnabled());
  EXPECT_TRUE(window_->CommandAction(platform::CommandId::kSize)->isEnabled());
  // An open popup captures mouse and keyboard input, so it is put away before the next step.
  window_->FileMenu()->hide();
  Drop("room.cfg");
  ASSERT_TRUE(viewer_->SceneOpen());
  openFileMenu();
  EXPECT_TRUE(window_->CommandAction(platform::CommandId::kClose)->isEnabled());
  EXPECT_FALSE(window_->CommandAction(platform::CommandId::kSize)->isEnabled());
  window_->FileMenu()->hide();
}

TEST_F(ViewerWindowTest, DroppedFilesOpenTheFirstAndALeftDragMovesTheView) {
  const QImage splash = Shown();
  Drop("room.cfg");
  ASSERT_TRUE(viewer_->SceneOpen()) << "room.cfg, the first of the two, is open";
  EXPECT_TRUE(window_->ClientArea()->hasFocus());
  const QImage start = Shown();
  EXPECT_NE(start, splash);

  // Pushing the mouse up drives towards the wall.
  QTest::mousePress(Win(), Qt::LeftButton, {}, InWindow({240, 300}));
  // The drag covers 40 pixels in all, from 300 to 260. The position check below asks only for more
  // than 30 units, leaving some slack.
  QTest::mouseMove(Win(), InWindow({240, 299}));
  QTest::mouseMove(Win(), InWindow({240, 260}));
  QTest::mouseRelease(Win(), Qt::LeftButton, {}, InWindow({240, 260}));
  Settle();
  const QImage nearer = Shown();
  EXPECT_NE(nearer, start);
  Vertex3D at;
  viewer_->MainProjector()->GetPosition(at);
  EXPECT_GT(at.y, 30.0f);

  // And the keys turn it.
  QTest::keyClick(Win(), Qt::Key_Left);
  Settle();
  EXPECT_NE(Shown(), nearer);
}

TEST_F(ViewerWindowTest, HoverOverTheRectangleShowsThePickCursorAndItsName) {
  Drop("room.cfg");
  ASSERT_TRUE(viewer_->SceneOpen());
  // Record 0 means there is none, and the texture store lookup below needs a real one.
  ASSERT_NE(viewer_->CurrentRecord(), 0u);
  const Vertex3D* c =
      viewer_->Scene()->TextureStoreOf(viewer_->CurrentRecord())->Rectangle(1)->screenCorners;
  // Corners 0 and 2 give the horizontal extent, 0 and 1 the vertical one. With x values of 100 and
  // 200 the pointer goes to x 150.
  const QPoint door(static_cast<int>((c[0].x + c[2].x) / 2),
                    static_cast<int>((c[0].y + c[1].y) / 2));
  platform::qt::Canvas* canvas = window_->ClientArea();
  // Starts off the rectangle, so the cursor and tooltip seen later must come from the move onto
  // it.
  QTest::mouseMove(Win(), InWindow({3, 3}));
  Settle();
  EXPECT_FALSE(canvas->PickCursorShown());
  QTest::mouseMove(Win(), InWindow(door));
  Settle();
  EXPECT_TRUE(canvas->PickCursorShown());
  EXPECT_EQ(canvas->cursor().shape(), Qt::BitmapCursor);
  EXPECT_TRUE(window_->ToolTipShown());
  EXPECT_EQ(window_->ToolTipText(), QStringLiteral("Door"));
  QTest::mouseMove(Win(), InWindow({3, 3}));
  Settle();
  EXPECT_FALSE(canvas->PickCursorShown());
  EXPECT_FALSE(window_->ToolTipShown());
}

TEST_F(ViewerWindowTest, EscapeEndsTheLoopWithANormalQuit) {
  Drop("room.cfg");
  // Run blocks, so the key press is queued beforehand and fires once the loop is going. Settling
  // in between would use it up too early.
  QTimer::singleShot(0, [this] { QTest::keyClick(Win(), Qt::Key_Escape); });
  EXPECT_EQ(window_->Run(), kExitNormal);
  EXPECT_TRUE(window_->IsDestroyed());
  EXPECT_FALSE(viewer_->GetDisplay().IsStarted());
}

TEST_F(ViewerWindowTest, AtZoomTwoPixelsStaySharpAndPointingAndDrivingUseFramePixels) {
  platform::qt::QtSettingsStore store(QString::fromStdString((dir_ / "settings.ini").string()));
  procedure_->UseSettings(&store, 2);
  Settle();
  platform::qt::Canvas* canvas = window_->ClientArea();
  EXPECT_EQ(canvas->size(), QSize(960, 720));
  Drop("room.cfg");
  ASSERT_TRUE(viewer_->SceneOpen());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Orbiscope 98 - room.cfg"));
  const QImage frame = Shown();
  ASSERT_EQ(frame.size(), QSize(480, 360)) << "the frame keeps its size";
  // Brings the grabbed picture to a plain RGB format so that its pixel values compare directly
  // with the frame's.
  const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (const QPoint p : {QPoint(0, 0), QPoint(240, 180), QPoint(479, 359), QPoint(13, 301)}) {
    SCOPED_TRACE(testing::Message() << p.x() << ", " << p.y());
    const QRgb pixel = frame.pixel(p);
    // Each frame pixel must fill a 2 by 2 block: frame pixel (13, 301) covers window pixels (26,
    // 602) to (27, 603). Smooth scaling would blend neighbours and fail here.
    for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
      EXPECT_EQ(shot.pixel(p * 2 + d), pixel);
  }

  // The door's middle in frame pixels is twice as far from the corner in the window.
  const Vertex3D* c =
      viewer_->Scene()->TextureStoreOf(viewer_->CurrentRecord())->Rectangle(1)->screenCorners;
  const QPoint door(static_cast<int>((c[0].x + c[2].x) / 2),
                    static_cast<int>((c[0].y + c[1].y) / 2));
  QTest::mouseMove(Win(), InWindow(door * 2));
  Settle();
  EXPECT_TRUE(canvas->PickCursorShown());
  EXPECT_EQ(window_->ToolTipText(), QStringLiteral("Door"));

  // 80 window pixels up are 40 frame pixels: 40 units forward.
  QTest::mousePress(Win(), Qt::LeftButton, {}, InWindow({480, 600}));
  QTest::mouseMove(Win(), InWindow({480, 599}));
  QTest::mouseMove(Win(), InWindow({480, 520}));
  QTest::mouseRelease(Win(), Qt::LeftButton, {}, InWindow({480, 520}));
  Settle();
  Vertex3D at;
  viewer_->MainProjector()->GetPosition(at);
  // The first step of the drag is only half a frame pixel, so one unit of tolerance allows for
  // rounding.
  EXPECT_NEAR(at.y, 40.0f, 1.0f);
  EXPECT_EQ(store.Value(app::kZoomKey), "2");
}

TEST_F(ViewerWindowTest, FullScreenCentresTheScaledFrameOnBlackAndEscapeLeavesIt) {
  Drop("room.cfg");
  window_->CommandAction(platform::CommandId::kFullScreen)->trigger();
  platform::qt::Canvas* canvas = window_->ClientArea();
  const QSize screen = window_->screen()->geometry().size();
  // The switch to full screen completes asynchronously, so the canvas size is polled before
  // anything is measured.
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->size() == screen; }));
  Settle();
  EXPECT_TRUE(window_->IsFullScreen());
  EXPECT_FALSE(window_->menuBar()->isVisible());
  const platform::Presentation p =
      platform::PresentIn({480, 360}, {screen.width(), screen.height()});
  const QImage frame = Shown();
  const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const platform::Point middle = p.ToWindow({240, 180});
  EXPECT_EQ(shot.pixel(middle.x, middle.y), frame.pixel(240, 180));
  // A border exists only when the offset is positive; at 0 the column to read would be -1. With an
  // offset of 240, column 239 is the last black one before the frame.
  if (p.offset.x > 0) {
    EXPECT_EQ(shot.pixel(p.offset.x - 1, screen.height() / 2), qRgb(0, 0, 0));
  }
  if (p.offset.y > 0) {
    EXPECT_EQ(shot.pixel(screen.width() / 2, p.offset.y - 1), qRgb(0, 0, 0));
  }

  QTest::keyClick(Win(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->size() == QSize(480, 360); }));
  EXPECT_FALSE(window_->IsFullScreen());
  EXPECT_FALSE(window_->IsDestroyed()) << "the first Escape only leaves full screen";
}

TEST_F(ViewerWindowTest, ShortcutsWorkWithoutASceneAndFollowTheMenu) {
  // F1 shows the key table.
  QTest::keyClick(Win(), Qt::Key_F1);
  // The null test comes first because the help window may not exist until the key has been
  // handled.
  ASSERT_TRUE(QTest::qWaitFor([this] {
    return window_->KeysHelpWindow() != nullptr && window_->KeysHelpWindow()->isVisible();
  }));
  QStringList texts;
  for (QLabel* label : window_->KeysHelpWindow()->findChildren<QLabel*>())
    texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Escape, F12, Ctrl+Q")));
  window_->KeysHelpWindow()->close();
  // The help window may have taken activation, and the keys that follow are meant for the main
  // window.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

  // Home has nothing to do without a scene; with one, it brings the start back.
  QTest::keyClick(Win(), Qt::Key_Home);
  Settle();
  Drop("room.cfg");
  // One step forward moves y by 10, so finding exactly 0 afterwards shows that Home undid it.
  QTest::keyClick(Win(), Qt::Key_Up);
  QTest::keyClick(Win(), Qt::Key_Left);
  Settle();
  QTest::keyClick(Win(), Qt::Key_Home);
  Settle();
  Vertex3D at;
  viewer_->MainProjector()->GetPosition(at);
  EXPECT_EQ(at.y, 0.0f);
  // Ctrl+W closes the scene, the window stays.
  QTest::keyClick(Win(), Qt::Key_W, Qt::ControlModifier);
  Settle();
  EXPECT_FALSE(viewer_->SceneOpen());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Orbiscope 98"));
  EXPECT_FALSE(window_->CommandAction(platform::CommandId::kClose)->isEnabled());
  // Ctrl+Q quits normally.
  QTimer::singleShot(0, [this] { QTest::keyClick(Win(), Qt::Key_Q, Qt::ControlModifier); });
  EXPECT_EQ(window_->Run(), kExitNormal);
  EXPECT_TRUE(window_->IsDestroyed());
}

TEST_F(ViewerWindowTest, AfterAMenuClosesTheArrowsWalkAgain) {
  Drop("room.cfg");
  QTest::keyClick(Win(), Qt::Key_F, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->FileMenu()->isVisible(); }));
  // Sent to the menu itself, as an open popup is what receives keys; Escape here should close the
  // menu and not the window.
  QTest::keyClick(window_->FileMenu(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->FileMenu()->isVisible(); }));
  Settle();
  EXPECT_TRUE(window_->ClientArea()->hasFocus());
  QTest::keyClick(Win(), Qt::Key_Up);
  Settle();
  // If the menu bar had kept the keyboard, Up would act on the menu instead of walking.
  EXPECT_FALSE(window_->FileMenu()->isVisible());
  Vertex3D at;
  viewer_->MainProjector()->GetPosition(at);
  // A single Up is one step of 10 units, so this also rules out a lost or repeated key.
  EXPECT_EQ(at.y, 10.0f);
  // And the first Escape closes the window.
  QTest::keyClick(Win(), Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(window_->IsDestroyed());
}

}  // namespace
}  // namespace gyrovue
