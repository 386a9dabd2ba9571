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
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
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

class ViewerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_fixtures::WriteRoomScene(dir_));
    window_ = std::make_unique<QtWindow>();
    viewer_ = std::make_unique<Viewer>(*window_);
    procedure_ = std::make_unique<WindowProcedure>(*viewer_, SiblingLookup{dir_.string(), ""});
    ASSERT_TRUE(CreateMainWindow(*viewer_, *procedure_, [this] { window_->Show(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Settle();
  }
  void TearDown() override {
    window_->SetHandler(nullptr);
    procedure_.reset();
    viewer_.reset();
    window_.reset();
  }

  // Lets the posted commands, paints and the frames they draw happen.
  static void Settle() {
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
  }
  QWindow* Win() const { return window_->windowHandle(); }
  QPoint InWindow(QPoint client) const {
    return window_->ClientArea()->mapTo(window_.get(), client);
  }
  // What the window shows now.
  QImage Shown() const {
    const QImage* image = window_->ClientArea()->ShownImage();
    return image ? image->copy() : QImage();
  }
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
    auto* poll = new QTimer(window_.get());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inside = std::move(inside)] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      poll->stop();
      poll->deleteLater();
      inside(modal);
    });
    poll->start();
  }

  test_support::TempDir temp_{"gyrovue-viewer-window"};
  fs::path dir_ = temp_.Path();
  std::unique_ptr<QtWindow> window_;
  std::unique_ptr<Viewer> viewer_;
  std::unique_ptr<WindowProcedure> procedure_;
};

TEST_F(ViewerWindowTest, SizeDialogChoiceSetsTheClientSize) {
  using platform::SizeChoice;
  for (const SizeChoice choice : {SizeChoice::kSmall, SizeChoice::kLarge, SizeChoice::kMedium}) {
    SCOPED_TRACE(static_cast<int>(choice));
    WhenModalOpens([choice](QWidget* dialog) {
      auto radios = dialog->findChildren<QRadioButton*>();
      ASSERT_EQ(radios.size(), 3);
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
  const auto openFileMenu = [this] {
    QMenuBar* bar = window_->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->actionGeometry(window_->FileMenu()->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->FileMenu()->isVisible(); }));
  };
  openFileMenu();
  EXPECT_FALSE(window_->CommandAction(platform::CommandId::kClose)->isEnabled());
  EXPECT_TRUE(window_->CommandAction(platform::CommandId::kSize)->isEnabled());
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
  ASSERT_NE(viewer_->CurrentRecord(), 0u);
  const Vertex3D* c =
      viewer_->Scene()->TextureStoreOf(viewer_->CurrentRecord())->Rectangle(1)->screenCorners;
  const QPoint door(static_cast<int>((c[0].x + c[2].x) / 2),
                    static_cast<int>((c[0].y + c[1].y) / 2));
  platform::qt::Canvas* canvas = window_->ClientArea();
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
  QTimer::singleShot(0, [this] { QTest::keyClick(Win(), Qt::Key_Escape); });
  EXPECT_EQ(window_->Run(), kExitNormal);
  EXPECT_TRUE(window_->IsDestroyed());
  EXPECT_FALSE(viewer_->GetDisplay().IsStarted());
}

}  // namespace
}  // namespace gyrovue
