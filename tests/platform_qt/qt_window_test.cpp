/*
 * Drives a real QtWindow with synthetic mouse, key, drop and menu input and checks what comes out:
 * messages, sizes, pixels and dialog results. The fixture gives a test a fresh window with a
 * Recorder as its handler, so input travels through the window into the recorder, and the test
 * then filters the record by message kind. Commands are queued, so events must be processed before
 * they are counted. Modal dialogs block their caller, so the code that operates one is scheduled
 * before the call that opens it. The settings store test at the end needs no window and works in a
 * temporary directory.
 */
#include "platform/qt/qt_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/canvas.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/image_surface.h"
#include "platform/qt/pick_cursor.h"
#include "platform/qt/qt_settings_store.h"

namespace gyrovue::platform::qt {
namespace {

// Records every message with the modal depth it arrived at; an optional reaction runs inside.
class Recorder : public MessageHandler {
 public:
  // Takes the address of the fixture's window pointer, not the window, because the recorder is
  // constructed while that pointer is still null. Reading through it later finds whichever window
  // exists at that moment.
  explicit Recorder(const QtWindow* const* window) : window_(window) {}

  // Message and depth are stored before the reaction runs. A reaction may open a box and so
  // re-enter this method; the outer message then already has its place, and both vectors stay the
  // same length and in arrival order.
  void HandleMessage(const Message& message) override {
    seen.push_back(message);
    depths.push_back(*window_ ? (*window_)->ModalDepth() : 0);
    if (react) react(message);
  }
  // Counts down and answers whether work is left. With idleWork at 3 the calls answer true, true,
  // false, so exactly three turns are asked for. From 0 or below the answer is false at once.
  bool HandleIdle() override {
    ++idleCalls;
    if (*window_ && (*window_)->ModalDepth() > 0) ++idleCallsInModal;
    return --idleWork > 0;
  }

  // Returns copies in arrival order, so the result stays valid while further messages are
  // recorded.
  std::vector<Message> Of(MessageKind kind) const {
    std::vector<Message> out;
    for (const Message& m : seen)
      if (m.kind == kind) out.push_back(m);
    return out;
  }
  // Depth 0 means that no modal box was open when the message arrived; 1 means that it came in
  // while one box was running.
  int CountAtDepth(MessageKind kind, int depth) const {
    int n = 0;
    for (std::size_t i = 0; i < seen.size(); ++i)
      if (seen[i].kind == kind && depths[i] == depth) ++n;
    return n;
  }

  std::vector<Message> seen;
  // Runs parallel to seen: depths[i] belongs to seen[i]. A test that clears seen alone must not
  // use CountAtDepth afterwards.
  std::vector<int> depths;
  // Called from within HandleMessage, so whatever it does happens while the window is still
  // delivering that message.
  std::function<void(const Message&)> react;
  // The number of idle turns to ask for, set by the test. The turn that brings it to 0 already
  // answers that nothing is left.
  int idleWork = 0;
  int idleCalls = 0;
  int idleCallsInModal = 0;

 private:
  // The pointer it leads to is null before SetUp and after TearDown; the recorder then takes the
  // depth as 0.
  const QtWindow* const* window_;
};

class QtWindowTest : public ::testing::Test {
 protected:
  // The raw pointer is set before the handler is attached, so the first message delivered can
  // already look up its modal depth.
  void SetUp() override {
    window_ = std::make_unique<QtWindow>();
    raw_ = window_.get();
    window_->SetHandler(&recorder_);
  }
  // The handler is detached before the window goes, so nothing sent during destruction reaches the
  // recorder. Its reaction may hold references to locals of the test body, which has already
  // returned by now.
  void TearDown() override {
    window_->SetHandler(nullptr);
    window_.reset();
    raw_ = nullptr;
  }

  // Synthetic input and shortcuts need a window that is exposed and active, and both states come
  // from the window system some time after Show. A failed wait leaves only this helper; the test
  // body carries on.
  void ShowWindow() {
    window_->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  // Events sent to the top-level QWindow use its coordinates, where the menu bar takes up space
  // too. Tests can thus name points in client pixels.
  QPoint InWindow(QPoint client) const {
    return window_->ClientArea()->mapTo(window_.get(), client);
  }
  // Runs `inside` once the modal widget that opens next is up.
  static void WhenModalOpens(std::function<void(QWidget*)> inside) {
    // The zero timer fires once an event loop runs, normally the dialog's own nested loop. That is
    // why this helper is called before the blocking call, and why `inside` has to close the dialog
    // for that call to return.
    QTimer::singleShot(0, [inside = std::move(inside)] {
      // The timer may fire before the dialog is up, so this waits for it. On a timeout the
      // assertion leaves the lambda and `inside` is not called with a null widget.
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
      inside(QApplication::activeModalWidget());
    });
  }

  // Declared ahead of the recorder, whose initializer takes its address.
  QtWindow* raw_ = nullptr;
  Recorder recorder_{const_cast<const QtWindow* const*>(&raw_)};
  // Declared last and therefore destroyed first, while the recorder still exists.
  std::unique_ptr<QtWindow> window_;
};

TEST_F(QtWindowTest, ClientAreaIsExactlyTheSizeChosenAndCannotBeResized) {
  ShowWindow();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Orbiscope 98"));
  EXPECT_FALSE(window_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  for (const WindowSize size : kWindowSizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    ASSERT_TRUE(window_->SetClientSize(size.width, size.height));
    // Lets the pending layout and resize events run, so the sizes read below are the settled ones.
    QCoreApplication::processEvents();
    const QSize client(size.width, size.height);
    // The menu bar adds to the height only: a bar of 25 pixels would make a 320 x 240 client area
    // a 320 x 265 window.
    const QSize whole(size.width, size.height + window_->menuBar()->height());
    EXPECT_EQ(window_->ClientArea()->size(), client);
    EXPECT_EQ(window_->size(), whole);
    // An equal minimum and maximum is how Qt expresses a fixed size.
    EXPECT_EQ(window_->minimumSize(), whole);
    EXPECT_EQ(window_->maximumSize(), whole);
    const Rect screen = window_->ClientScreenRect();
    EXPECT_EQ(screen.Width(), size.width);
    EXPECT_EQ(screen.Height(), size.height);
    // Created anew for each size. At zoom 1 the surface and the client area have the same
    // dimensions.
    std::unique_ptr<Surface> primary = window_->CreatePrimarySurface();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->Width(), size.width);
    EXPECT_EQ(primary->Height(), size.height);

    // Another program may still resize the window; it takes its size back.
    window_->resize(1000, 900);
    // Maximizing goes through the window system and takes effect later, so the return to the fixed
    // size is waited for rather than read at once.
    window_->showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->size() == whole; }));
    EXPECT_EQ(window_->ClientArea()->size(), client);
    // Leaves the maximized state before the next size is set.
    window_->showNormal();
  }
  // Zero, a negative side and one pixel above the largest side are each refused.
  EXPECT_FALSE(window_->SetClientSize(0, 240));
  EXPECT_FALSE(window_->SetClientSize(320, -1));
  EXPECT_FALSE(window_->SetClientSize(kMaxSurfaceSide + 1, 240));
}

struct MoveSeen {
  Point point;
  MouseButtons buttons;
};

// Six moves are sent among three press and release pairs, and exactly six move messages are
// expected, so a press or release must not produce a move of its own.
TEST_F(QtWindowTest, PointerMovesArriveWithTheButtonsHeldAndWithoutAny) {
  ShowWindow();
  QWindow* win = window_->windowHandle();
  QTest::mouseMove(win, InWindow({100, 100}));
  QTest::mousePress(win, Qt::LeftButton, {}, InWindow({100, 100}));
  QTest::mouseMove(win, InWindow({100, 70}));
  QTest::mouseMove(win, InWindow({80, 70}));
  QTest::mouseRelease(win, Qt::LeftButton, {}, InWindow({80, 70}));
  QTest::mousePress(win, Qt::RightButton, {}, InWindow({80, 70}));
  QTest::mouseMove(win, InWindow({80, 110}));
  QTest::mouseRelease(win, Qt::RightButton, {}, InWindow({80, 110}));
  QTest::mousePress(win, Qt::MiddleButton, {}, InWindow({80, 110}));
  QTest::mouseMove(win, InWindow({81, 111}));
  QTest::mouseRelease(win, Qt::MiddleButton, {}, InWindow({81, 111}));
  QTest::mouseMove(win, InWindow({90, 110}));

  // The initializers are in the order left, right, middle.
  const MouseButtons none, left{true, false, false}, right{false, true, false},
      middle{false, false, true};
  const std::vector<MoveSeen> expected = {{{100, 100}, none},  {{100, 70}, left},
                                          {{80, 70}, left},    {{80, 110}, right},
                                          {{81, 111}, middle}, {{90, 110}, none}};
  const std::vector<Message> moves = recorder_.Of(MessageKind::kMouseMove);
  ASSERT_EQ(moves.size(), expected.size());
  for (std::size_t i = 0; i < moves.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(moves[i].point, expected[i].point);
    EXPECT_EQ(moves[i].buttons, expected[i].buttons);
  }

  // Both buttons are double-clicked at different points. A single message carrying the first point
  // shows that the right button does not count as a left double click.
  QTest::mouseDClick(win, Qt::LeftButton, {}, InWindow({50, 60}));
  QTest::mouseDClick(win, Qt::RightButton, {}, InWindow({51, 61}));
  const std::vector<Message> clicks = recorder_.Of(MessageKind::kLeftDoubleClick);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].point, (Point{50, 60}));
}

TEST_F(QtWindowTest, KeysArriveWithTheControlState) {
  struct Case {
    Qt::Key qtKey;
    Qt::KeyboardModifiers modifiers;
    Key key;
    bool control;
  };
  const Case cases[] = {
      {Qt::Key_Left, Qt::NoModifier, Key::kLeft, false},
      {Qt::Key_Left, Qt::ControlModifier, Key::kLeft, true},
      {Qt::Key_Right, Qt::ControlModifier, Key::kRight, true},
      {Qt::Key_Up, Qt::NoModifier, Key::kUp, false},
      {Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, Key::kDown, true},
      {Qt::Key_Escape, Qt::NoModifier, Key::kEscape, false},
      {Qt::Key_F12, Qt::NoModifier, Key::kF12, false},
      {Qt::Key_A, Qt::NoModifier, Key::kOther, false},
      // Tab would move the focus away from the client area.
      {Qt::Key_Tab, Qt::NoModifier, Key::kOther, false},
  };
  ShowWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Qt key " << c.qtKey);
    // Drops the messages of the previous case, so that the last key in the record belongs to this
    // one.
    recorder_.seen.clear();
    QTest::keyPress(window_->ClientArea(), c.qtKey, c.modifiers);
    // Modifier keys go down first and arrive too, as keys of no interest.
    const std::vector<Message> keys = recorder_.Of(MessageKind::kKeyDown);
    ASSERT_FALSE(keys.empty());
    // Control+Shift+Down arrives as three key messages: the two modifiers as kOther, then kDown
    // with control set. Writing i + 1 < size keeps the unsigned arithmetic from wrapping.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i)
      EXPECT_EQ(keys[i].key, Key::kOther);
    EXPECT_EQ(keys.back().key, c.key);
    EXPECT_EQ(keys.back().control, c.control);
    // Releases the modifiers along with the key, so none stays held for the next case.
    QTest::keyRelease(window_->ClientArea(), c.qtKey, c.modifiers);
  }
}

struct DropCase {
  const char* name;
  QList<QUrl> urls;
  std::vector<std::string> paths;  // empty: the drop is refused
};

// A drop is accepted when at least one URL names a local file; the others are left out and the
// order is kept. Names are decoded exactly once: %2523 becomes %23, not #.
TEST_F(QtWindowTest, DroppedLocalFilesArriveAsFullPathsAndAreCopied) {
  const DropCase cases[] = {
      {"one file", {QUrl::fromLocalFile("/home/user/a b.cfg")}, {"/home/user/a b.cfg"}},
      {"three files in order",
       {QUrl::fromLocalFile("/s/one.cfg"), QUrl::fromLocalFile("/s/two.cfg"),
        QUrl::fromLocalFile("/s/three.cfg")},
       {"/s/one.cfg", "/s/two.cfg", "/s/three.cfg"}},
      {"web address skipped",
       {QUrl("http://host.invalid/x.cfg"), QUrl::fromLocalFile("/s/local.cfg")},
       {"/s/local.cfg"}},
      {"percent-encoded name decoded",
       {QUrl("file:///s/r%C3%A9sum%C3%A9%20%2523.cfg")},
       {"/s/r\xC3\xA9sum\xC3\xA9 %23.cfg"}},
      {"localhost is this machine", {QUrl("file://localhost/s/l.cfg")}, {"/s/l.cfg"}},
      {"only a web address", {QUrl("http://host.invalid/x.cfg")}, {}},
      {"a file on another machine", {QUrl("file://otherhost/s/x.cfg")}, {}},
  };
  ShowWindow();
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_.seen.clear();
    QMimeData mime;
    mime.setUrls(c.urls);
    const QPoint at = InWindow({100, 100});
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(window_->ClientArea(), &enter);
    // Acceptance is settled on entering, before anything is dropped, by the same rule as for the
    // drop itself.
    EXPECT_EQ(enter.isAccepted(), !c.paths.empty());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The source proposes a move. The window has to turn this into a copy, since a source that
    // believes its files were moved may delete them.
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(window_->ClientArea(), &drop);
    EXPECT_EQ(drop.isAccepted(), !c.paths.empty());
    if (!c.paths.empty()) {
      EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    }
    QCoreApplication::processEvents();
    const std::vector<Message> drops = recorder_.Of(MessageKind::kFilesDropped);
    if (c.paths.empty()) {
      EXPECT_TRUE(drops.empty());
    } else {
      // Several files come as one message with all the paths, not as one message per file.
      ASSERT_EQ(drops.size(), 1u);
      EXPECT_EQ(drops[0].paths, c.paths);
    }
  }
}

TEST_F(QtWindowTest, MenusHoldTheCommandsAndTheHandlerEnablesThemAsTheyOpen) {
  ShowWindow();
  // Writes separators as "-", so the grouping of a menu is compared together with its texts and
  // order.
  const auto texts = [](QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
      out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
  };
  EXPECT_EQ(window_->FileMenu()->title(), QStringLiteral("&File"));
  EXPECT_EQ(texts(window_->FileMenu()),
            (QStringList{"&Open", "Open &Recent", "&Close", "-", "&Size", "-", "E&xit"}));
  EXPECT_EQ(window_->ViewMenu()->title(), QStringLiteral("&View"));
  EXPECT_EQ(texts(window_->ViewMenu()),
            (QStringList{"Zoom &1\u00d7", "Zoom &2\u00d7", "Zoom &3\u00d7", "Zoom &4\u00d7",
                         "Zoom to &Fit", "F&ull Screen", "-", "&Home", "&Level", "-",
                         "Collide with &walls"}));
  EXPECT_EQ(window_->HelpMenu()->title(), QStringLiteral("&Help"));
  EXPECT_EQ(texts(window_->HelpMenu()), (QStringList{"&Keys and Mouse", "&About"}));

  // Plays the application's part: item states are brought up to date when a menu is about to open.
  // Size is set to the opposite of its state beforehand, so finding it enabled proves that the
  // reaction ran.
  recorder_.react = [this](const Message& m) {
    if (m.kind != MessageKind::kMenuOpening) return;
    window_->EnableMenuItem(CommandId::kClose, false);
    window_->EnableMenuItem(CommandId::kSize, true);
  };
  window_->EnableMenuItem(CommandId::kSize, false);
  QMenuBar* bar = window_->menuBar();
  QTest::mouseClick(bar, Qt::LeftButton, {},
                    bar->actionGeometry(window_->FileMenu()->menuAction()).center());
  ASSERT_TRUE(QTest::qWaitFor([this] { return window_->FileMenu()->isVisible(); }));
  EXPECT_EQ(recorder_.Of(MessageKind::kMenuOpening).size(), 1u);
  EXPECT_FALSE(window_->CommandAction(CommandId::kClose)->isEnabled());
  EXPECT_TRUE(window_->CommandAction(CommandId::kSize)->isEnabled());
  // An open popup takes the input, so it is closed before the actions are triggered.
  window_->FileMenu()->hide();

  // A greyed item sends nothing; an enabled one sends its command once the event is over.
  window_->CommandAction(CommandId::kClose)->trigger();
  window_->CommandAction(CommandId::kSize)->trigger();
  // Nothing may have arrived yet: trigger() queues the command and the handler sees it on a later
  // pass of the event loop.
  EXPECT_TRUE(recorder_.Of(MessageKind::kCommand).empty());
  QCoreApplication::processEvents();
  const std::vector<Message> commands = recorder_.Of(MessageKind::kCommand);
  // Two actions were triggered but one command arrives, because a disabled QAction ignores
  // trigger().
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].commandId, CommandId::kSize);
}

TEST_F(QtWindowTest, PickCursorIsOurOwnHandAndTheArrowComesBack) {
  ShowWindow();
  Canvas* canvas = window_->ClientArea();
  EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
  window_->SetCursorShape(CursorShape::kPick);
  // Qt reports this shape for a cursor built from a pixmap, which tells it apart from the built-in
  // hand shapes.
  EXPECT_EQ(canvas->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(canvas->cursor().pixmap().size(), QSize(kPickCursorSide, kPickCursorSide));
  EXPECT_EQ(canvas->cursor().hotSpot(), canvas->PickCursor().hotSpot());
  // The hot spot is on the hand's outline, not in its transparent surroundings.
  const QImage image = canvas->cursor().pixmap().toImage();
  EXPECT_GT(qAlpha(image.pixel(canvas->cursor().hotSpot())), 0);
  window_->SetCursorShape(CursorShape::kArrow);
  EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
}

// Draws into a back surface, copies it to the primary and compares the picture the widget paints.
// The test pixels sit in the corners and the last column, where an error in the row pitch would
// show.
TEST_F(QtWindowTest, WindowShowsThePrimarySurfacePixels) {
  ShowWindow();
  // An odd width pads the rows: the pitch is more than the width.
  ASSERT_TRUE(window_->SetClientSize(321, 240));
  std::unique_ptr<Surface> primary = window_->CreatePrimarySurface();
  std::unique_ptr<Surface> back = window_->CreateBackSurface(321, 240);
  ASSERT_NE(primary, nullptr);
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->Fill(0xF800));  // red
  LockedPixels pixels;
  ASSERT_TRUE(back->Lock(&pixels));
  // The pitch counts 16-bit pixels, not bytes, so pixel (x, y) is address[y * pitch + x].
  // Multiplying by the width would shift each further row as soon as rows are padded.
  EXPECT_GE(pixels.pitch, 321);
  EXPECT_FALSE(primary->CopyFrom(*back)) << "a locked source cannot be copied";
  pixels.address[10 * pixels.pitch + 20] = 0x07E0;  // green
  pixels.address[1 * pixels.pitch + 320] = 0x001F;  // blue, last column
  pixels.address[239 * pixels.pitch + 0] = 0xFFFF;  // white
  // Must come before the copy, which was refused while the surface was locked.
  back->Unlock();
  ASSERT_TRUE(primary->CopyFrom(*back));

  QImage shot = window_->ClientArea()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(20, 10), QColor(0, 255, 0));
  EXPECT_EQ(shot.pixelColor(320, 1), QColor(0, 0, 255));
  EXPECT_EQ(shot.pixelColor(0, 239), QColor(255, 255, 255));
  Rgb24 read;
  ASSERT_TRUE(primary->ReadPixel(20, 10, &read));
  EXPECT_EQ(read, (Rgb24{0, 255, 0}));
  // Columns run from 0 to 320, so 321 is the first one outside.
  EXPECT_FALSE(primary->ReadPixel(321, 0, &read));

  // A larger client area than the primary shows black beyond it; no primary shows black.
  ASSERT_TRUE(window_->SetClientSize(640, 480));
  // The primary keeps its 321 x 240 pixels when the client area grows. Pixel (0, 0) is still
  // covered by it, while (600, 400) lies beyond.
  shot = window_->ClientArea()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(600, 400), QColor(0, 0, 0));
  // Destroying the primary while the window lives must leave the canvas nothing to draw from; the
  // next paint falls back to black.
  primary.reset();
  shot = window_->ClientArea()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(0, 0, 0));
}

TEST_F(QtWindowTest, MessageBoxShowsPlainTextWhilePaintsAndTicksGoOnAndIdleWaits) {
  ShowWindow();
  ASSERT_TRUE(window_->StartTimer(5));
  // Far more work than the test can use up, so the handler keeps asking for turns. That none comes
  // while the box is open is then the window's doing, not a lack of work.
  recorder_.idleWork = 1000000;
  QString title, text;
  // Starts as the opposite of the expected value, so a callback that never ran would be noticed.
  Qt::TextFormat format = Qt::RichText;
  QList<QAbstractButton*> buttons;
  // Copies the box's properties into locals, because they are compared after the call that shows
  // the box has returned.
  WhenModalOpens([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), window_.get());
    title = box->windowTitle();
    text = box->text();
    format = box->textFormat();
    buttons = box->buttons();
    window_->Invalidate();
    // More than one tick is required, so a tick that was already due when the box opened is not
    // enough.
    EXPECT_TRUE(QTest::qWaitFor([this] {
      return recorder_.CountAtDepth(MessageKind::kPaint, 1) > 0 &&
             recorder_.CountAtDepth(MessageKind::kTimer, 1) > 1;
    }));
    // Ends the box's event loop and lets ShowMessageBox below return.
    box->button(QMessageBox::Ok)->click();
  });
  window_->ShowMessageBox("Unknown command: <b>bold</b>\n", "ERROR");
  EXPECT_EQ(title, QStringLiteral("ERROR"));
  EXPECT_EQ(text, QStringLiteral("Unknown command: <b>bold</b>\n"));
  EXPECT_EQ(format, Qt::PlainText);
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(window_->ModalDepth(), 0);
  EXPECT_EQ(recorder_.idleCallsInModal, 0);
  // Once the box is gone the idle work goes on.
  const int before = recorder_.idleCalls;
  EXPECT_TRUE(QTest::qWaitFor([&] { return recorder_.idleCalls > before; }));
}

// Here the box opens inside the handler of a tick, so further ticks must arrive while an earlier
// one is still unfinished.
TEST_F(QtWindowTest, BoxOpenedByATickStillGetsTicksAndPaints) {
  ShowWindow();
  ASSERT_TRUE(window_->StartTimer(5));
  bool opened = false;
  bool sawBoth = false;
  recorder_.react = [&](const Message& m) {
    if (m.kind != MessageKind::kTimer || opened) return;
    // Set before the box opens, since the ticks that arrive while it is up run this same reaction
    // and would open another.
    opened = true;
    WhenModalOpens([&](QWidget* modal) {
      window_->Invalidate();
      sawBoth = QTest::qWaitFor([this] {
        return recorder_.CountAtDepth(MessageKind::kPaint, 1) > 0 &&
               recorder_.CountAtDepth(MessageKind::kTimer, 1) > 1;
      });
      qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    window_->ShowMessageBox("Error Generate Pixmap Table.\n", "ERROR");
  };
  // The box is opened and closed within this wait. Testing the depth as well as the flag keeps the
  // wait from ending while the box is still up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened && window_->ModalDepth() == 0; }));
  EXPECT_TRUE(sawBoth);
}

TEST_F(QtWindowTest, SizeDialogOffersTheThreeSizesAndClosesOnlyOnOk) {
  ShowWindow();
  QString title;
  QStringList labels;
  int checkedAtStart = -1;
  bool stayedOpen = true;
  WhenModalOpens([&](QWidget* modal) {
    title = modal->windowTitle();
    const QList<QRadioButton*> radios = modal->findChildren<QRadioButton*>();
    for (int i = 0; i < radios.size(); ++i) {
      labels << radios[i]->text();
      // Counted from 1, so -1 is left to mean that no button was checked.
      if (radios[i]->isChecked()) checkedAtStart = i + 1;
    }
    auto* box = modal->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(modal, Qt::Key_Escape);
    // Joined with the earlier result, so one attempt that closes the dialog is not hidden by a
    // later check.
    stayedOpen = stayedOpen && modal->isVisible();
    box->button(QDialogButtonBox::Cancel)->click();
    stayedOpen = stayedOpen && modal->isVisible();
    modal->close();
    stayedOpen = stayedOpen && modal->isVisible();
    ASSERT_EQ(radios.size(), 3);
    // The third button is 640 x 480. Starting from kSmall and ending at kLarge shows that the
    // answer comes from the buttons and not from the argument.
    radios[2]->click();
    box->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(window_->RunSizeDialog(SizeChoice::kSmall), SizeChoice::kLarge);
  EXPECT_EQ(title, QStringLiteral("Dialog"));
  EXPECT_EQ(labels, (QStringList{"320 x 240", "480 x 360", "640 x 480"}));
  EXPECT_EQ(checkedAtStart, 1);
  EXPECT_TRUE(stayedOpen);

  // OK without a change answers the current choice.
  WhenModalOpens([](QWidget* modal) {
    modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(window_->RunSizeDialog(SizeChoice::kMedium), SizeChoice::kMedium);
}

TEST_F(QtWindowTest, AboutDialogNamesTheProgramAndClosesOnlyOnOk) {
  ShowWindow();
  window_->SetAboutText("Gyrovue", "1.2.3", "A <i>viewer</i>.");
  QStringList lines;
  bool stayedOpen = true;
  WhenModalOpens([&](QWidget* modal) {
    // The description holds markup on purpose: as plain text the tags must appear literally.
    for (QLabel* label : modal->findChildren<QLabel*>()) {
      lines << label->text();
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    QTest::keyClick(modal, Qt::Key_Escape);
    modal->close();
    // One check serves both attempts, as a dialog closed by Escape would not be visible here
    // either.
    stayedOpen = modal->isVisible();
    modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  window_->RunAboutDialog();
  EXPECT_EQ(lines, (QStringList{"Gyrovue 1.2.3", "A <i>viewer</i>."}));
  EXPECT_TRUE(stayedOpen);
}

// The window is not shown in this test, as messages caused by showing it could bring extra idle
// turns and upset the exact counts.
TEST_F(QtWindowTest, IdleStepRunsWhileWorkRemainsThenWaitsForTheNextMessage) {
  recorder_.idleWork = 3;
  ASSERT_TRUE(QTest::qWaitFor([this] { return recorder_.idleCalls >= 3; }));
  // Gives an unwanted fourth turn ample chance to happen before the count is checked.
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(recorder_.idleCalls, 3) << "no idle turns once the handler has none left";
  // One paint message is followed by one idle turn. The handler has no work left and answers
  // false, so the count stops at 4.
  window_->Invalidate();
  ASSERT_TRUE(QTest::qWaitFor([this] { return recorder_.idleCalls == 4; }));
  EXPECT_EQ(recorder_.Of(MessageKind::kPaint).size(), 1u);
}

TEST_F(QtWindowTest, StartedProgramGetsEachArgumentWholeWithoutAShell) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string out = QFile::encodeName(dir.filePath("out")).toStdString();
  // Spaces, a semicolon, a command substitution, both kinds of quotes and a star: a shell reading
  // this as source would split or expand it.
  const std::string tricky = "a b; $(touch pwned) 'q' \"dq\" *";
  // After the script, "sh" becomes $0, the tricky text $1 and the output path $2. The script
  // writes to a .tmp name and renames it, so once the output file exists its content is complete.
  ASSERT_TRUE(window_->StartProgram({"/bin/sh", "-c",
                                     "printf '%s' \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"",
                                     "sh", tricky, out}));
  QFile file(QString::fromStdString(out));
  // The program runs alongside the test, so its result is waited for, up to ten seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return file.exists(); }, 10000));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), tricky);
  EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));

  // No arguments at all, an empty program name and a program that does not exist are each reported
  // as a failure to start.
  EXPECT_FALSE(window_->StartProgram({}));
  EXPECT_FALSE(window_->StartProgram({""}));
  EXPECT_FALSE(window_->StartProgram({"/nonexistent/rotaview", "door"}));
}

TEST_F(QtWindowTest, ToolTipShowsNamesAsPlainTextBesideThePointer) {
  ShowWindow();
  window_->ShowToolTip("<b>door</b>", Point{40, 30});
  EXPECT_TRUE(window_->ToolTipShown());
  EXPECT_EQ(window_->ToolTipText(), QStringLiteral("<b>door</b>"));
  QLabel* tip = nullptr;
  // The tooltip is one label among the window's children and is recognized by its window flag.
  for (QLabel* label : window_->findChildren<QLabel*>())
    if (label->windowFlags().testFlag(Qt::ToolTip)) tip = label;
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->textFormat(), Qt::PlainText);
  window_->HideToolTip();
  EXPECT_FALSE(window_->ToolTipShown());
}

TEST_F(QtWindowTest, CloseRequestDestroysTheWindowAndRunEndsWithTheQuitCode) {
  ShowWindow();
  ASSERT_TRUE(window_->StartTimer(1));
  // The chain starts from a tick inside Run: the close request leads to destruction, and the
  // destroyed message posts the quit code that Run returns.
  recorder_.react = [this](const Message& m) {
    if (m.kind == MessageKind::kTimer) window_->RequestClose();
    if (m.kind == MessageKind::kDestroyed) window_->PostQuit(7);
  };
  EXPECT_EQ(window_->Run(), 7);
  EXPECT_TRUE(window_->IsDestroyed());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->TimerRunning());
  // Guards the size() - 2 below, which would wrap around on a shorter record.
  ASSERT_GE(recorder_.seen.size(), 2u);
  EXPECT_EQ(recorder_.seen[recorder_.seen.size() - 2].kind, MessageKind::kCloseRequest);
  EXPECT_EQ(recorder_.seen.back().kind, MessageKind::kDestroyed);

  // Nothing reaches the handler afterwards.
  const std::size_t count = recorder_.seen.size();
  // The C++ object outlives the destroyed state until TearDown, so calls on it are still possible
  // and must stay silent.
  window_->Invalidate();
  window_->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder_.seen.size(), count);
  EXPECT_EQ(window_->CreatePrimarySurface(), nullptr);
}

TEST_F(QtWindowTest, CloseBoxSendsACloseRequestAtOnce) {
  ShowWindow();
  window_->close();
  // No events are processed after close(), so both messages must have been delivered during the
  // call, unlike menu commands.
  ASSERT_GE(recorder_.seen.size(), 2u);
  EXPECT_EQ(recorder_.seen[recorder_.seen.size() - 2].kind, MessageKind::kCloseRequest);
  EXPECT_EQ(recorder_.seen.back().kind, MessageKind::kDestroyed);
}

TEST_F(QtWindowTest, ZoomScalesTheClientAreaNotTheFrameAndPointsArriveInFramePixels) {
  ShowWindow();
  ASSERT_TRUE(window_->SetClientSize(320, 240));
  ASSERT_TRUE(window_->SetZoom(3));
  // 320 x 3 by 240 x 3. The surface checked below keeps the 320 pixels of the frame.
  EXPECT_EQ(window_->ClientArea()->size(), QSize(960, 720));
  EXPECT_EQ(window_->ClientScreenRect().Width(), 960);
  std::unique_ptr<Surface> primary = window_->CreatePrimarySurface();
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->Width(), 320);
  // A new frame size keeps the zoom.
  ASSERT_TRUE(window_->SetClientSize(480, 360));
  EXPECT_EQ(window_->ClientArea()->size(), QSize(1440, 1080));
  // One below and one above the permitted range; a refused value leaves the zoom at 3.
  EXPECT_FALSE(window_->SetZoom(0));
  EXPECT_FALSE(window_->SetZoom(kMaxZoom + 1));
  EXPECT_EQ(window_->Zoom(), 3);
  EXPECT_GE(window_->FittingZoom(), kMinZoom);

  QWindow* win = window_->windowHandle();
  QTest::mouseMove(win, InWindow({302, 300}));
  const std::vector<Message> moves = recorder_.Of(MessageKind::kMouseMove);
  ASSERT_FALSE(moves.empty());
  // Window pixels are divided by the zoom and rounded down: 302 / 3 and 300 / 3 both give 100. In
  // the same way (5, 8) below becomes (1, 2).
  EXPECT_EQ(moves.back().point, (Point{100, 100}));
  QTest::mouseDClick(win, Qt::LeftButton, {}, InWindow({5, 8}));
  const std::vector<Message> clicks = recorder_.Of(MessageKind::kLeftDoubleClick);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].point, (Point{1, 2}));
}

TEST_F(QtWindowTest, ShortcutsSendTheirCommandsOnlyWhileTheItemIsEnabled) {
  ShowWindow();
  QWindow* win = window_->windowHandle();
  // The shortcut is tried on the disabled item first, so that the same key sending a command later
  // can be put down to enabling alone.
  window_->EnableMenuItem(CommandId::kClose, false);
  QTest::keyClick(win, Qt::Key_W, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_TRUE(recorder_.Of(MessageKind::kCommand).empty());
  window_->EnableMenuItem(CommandId::kClose, true);
  QTest::keyClick(win, Qt::Key_W, Qt::ControlModifier);
  QTest::keyClick(win, Qt::Key_F11);
  QTest::keyClick(win, Qt::Key_L);
  QCoreApplication::processEvents();
  const std::vector<Message> commands = recorder_.Of(MessageKind::kCommand);
  // The three keys are sent before events are processed, and their commands must keep the order of
  // the keys.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].commandId, CommandId::kClose);
  EXPECT_EQ(commands[1].commandId, CommandId::kFullScreen);
  EXPECT_EQ(commands[2].commandId, CommandId::kLevel);
  // A choice is ticked by the application, not by the shortcut or the click.
  EXPECT_FALSE(window_->CommandAction(CommandId::kFullScreen)->isChecked());
}

TEST_F(QtWindowTest, RecentFilesMenuSendsTheEntryChosen) {
  ShowWindow();
  EXPECT_FALSE(window_->RecentMenu()->menuAction()->isEnabled()) << "nothing to list";
  window_->SetRecentFiles({"/s/one.cfg", "/s/R&D.cfg"});
  EXPECT_TRUE(window_->RecentMenu()->menuAction()->isEnabled());
  const QList<QAction*> entries = window_->RecentMenu()->actions();
  ASSERT_EQ(entries.size(), 2);
  // The entry's number is its mnemonic. An ampersand within a path is doubled, as in R&&D, because
  // Qt would otherwise take it for a mnemonic too.
  EXPECT_EQ(entries[0]->text(), QStringLiteral("&1 /s/one.cfg"));
  EXPECT_EQ(entries[1]->text(), QStringLiteral("&2 /s/R&&D.cfg"));
  entries[1]->trigger();
  QCoreApplication::processEvents();
  const std::vector<Message> commands = recorder_.Of(MessageKind::kCommand);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].commandId, CommandId::kOpenRecent);
  // The index counts from 0 into the list given to SetRecentFiles, so the entry labelled 2 sends
  // 1.
  EXPECT_EQ(commands[0].index, 1);
  window_->SetRecentFiles({});
  EXPECT_TRUE(window_->RecentMenu()->actions().isEmpty());
}

TEST_F(QtWindowTest, ProgressShowsOverTheFrameWhileEventsAreHandledAndIdleWaits) {
  ShowWindow();
  Canvas* canvas = window_->ClientArea();
  // 3 MiB out of 4 MiB. Three quarters of 344 is 258, and the bounds of 240 and 270 below leave
  // room for edges and rounding.
  window_->ShowProgress("big.mdl", 3 << 20, 4 << 20);
  EXPECT_TRUE(canvas->ProgressShown());
  // The bar near the bottom is three quarters full: on its widest lit row about 3/4 of 344
  // pixels show the bar's colour.
  const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int widest = 0;
  // Only the lowest 80 rows are searched, and the widest row counts, since text or rounded corners
  // may interrupt the colour in others.
  for (int y = shot.height() - 80; y < shot.height(); ++y) {
    int lit = 0;
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) == qRgb(120, 170, 230)) ++lit;
    widest = std::max(widest, lit);
  }
  EXPECT_GT(widest, 240);
  EXPECT_LT(widest, 270);

  // Clears paints that are already pending, so the increase by one below belongs to the Invalidate
  // call alone.
  QCoreApplication::processEvents();
  const std::size_t paints = recorder_.Of(MessageKind::kPaint).size();
  recorder_.idleWork = 1000;
  window_->Invalidate();
  const int idleBefore = recorder_.idleCalls;
  // Delivers the waiting paint but gives no idle turn, although the handler has work to do. Long
  // loading can thus keep the window alive without starting idle work in its midst.
  window_->ProcessPendingEvents();
  EXPECT_EQ(recorder_.Of(MessageKind::kPaint).size(), paints + 1);
  EXPECT_EQ(recorder_.idleCalls, idleBefore);
  window_->HideProgress();
  EXPECT_FALSE(canvas->ProgressShown());
}

TEST_F(QtWindowTest, TitleNamesTheOpenScene) {
  window_->SetDocumentName("gallery.cfg");
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Orbiscope 98 - gallery.cfg"));
  // An empty name removes the separator as well, not just the name.
  window_->SetDocumentName("");
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Orbiscope 98"));
}

TEST(QtSettingsStoreTest, KeepsTextAndBytesAcrossRunsInTheFileItWasGiven) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("gyrovue.ini");
  // The second name holds the single byte E9, which is not valid UTF-8, so it survives only if
  // bytes are kept unchanged. The empty last name must not be dropped either.
  const std::vector<std::string> names = {"/s/gallery.cfg", "/s/r\xE9sum\xE9.cfg", ""};
  {
    // Its scope ends before the file is opened again, so the values have to come back through a
    // second store, as in a later run.
    QtSettingsStore store(file);
    EXPECT_FALSE(store.Value("view/zoom").has_value());
    EXPECT_TRUE(store.List("recent/files").empty());
    store.SetValue("view/zoom", "fit");
    store.SetList("recent/files", names);
  }
  QtSettingsStore again(file);
  EXPECT_EQ(again.FileName(), file);
  EXPECT_EQ(again.Value("view/zoom"), "fit");
  EXPECT_EQ(again.List("recent/files"), names);
  QFile text(file);
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_TRUE(text.readAll().contains("zoom=fit")) << "text stays readable";

  // Lists of text stay readable too, a list of one included.
  for (const std::vector<std::string>& list :
       {std::vector<std::string>{"/s/a.cfg", "/s/b, c.cfg"}, std::vector<std::string>{"/s/a.cfg"},
        std::vector<std::string>{}}) {
    // "b, c.cfg" contains the comma that separates list entries in an INI file. A list of one must
    // come back as a list, and an empty list must not turn into a list with one empty name.
    again.SetList("recent/files", list);
    QtSettingsStore reread(file);
    EXPECT_EQ(reread.List("recent/files"), list);
  }
}

}  // namespace
}  // namespace gyrovue::platform::qt
