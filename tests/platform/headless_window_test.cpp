/*
 * GoogleTest cases that drive a HeadlessWindow entirely from code: messages, timers, idle work,
 * dialogs, program starts, menu state and the primary surface. Input goes in through calls such as
 * Post, Invalidate and RequestClose or through scripted answers, and PumpMessages or RunIdle then
 * hands control to the handler. The checks compare what a Recorder saw with what the window's own
 * logs and counters hold. Reactions run inside the handler, so a test can post or quit in the
 * middle of a pump. Windows are built fresh inside the tests, so no window state passes from one
 * test to another.
 */
#include "platform/headless/headless_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/png_writer.h"

namespace gyrovue::platform::headless {
namespace {

// Records every message; an optional reaction runs inside the handler.
class Recorder : public MessageHandler {
 public:
  void HandleMessage(const Message& message) override {
    // The copy is stored before the reaction runs, so a message counts as seen even when its
    // reaction posts more messages or quits.
    seen.push_back(message);
    if (react) react(message);
  }
  bool HandleIdle() override {
    ++idleCalls;
    // Counts down before comparing, so idleWork = 3 answers true, true, false: three calls in
    // total. Starting from 0 it drops to -1 and answers false at once.
    return --idleWork > 0;
  }

  std::vector<Message> seen;
  std::function<void(const Message&)> react;
  int idleWork = 0;
  int idleCalls = 0;
};

std::vector<MessageKind> Kinds(const std::vector<Message>& messages) {
  std::vector<MessageKind> kinds;
  for (const Message& m : messages)
    kinds.push_back(m.kind);
  return kinds;
}

TEST(HeadlessWindowTest, MessageBoxesPrintCaptionColonTextAndOneNewline) {
  struct Case {
    std::string caption;
    std::string text;
    std::string printed;
  };
  // A newline is added only when the text does not already end in one. The last text ends in a
  // carriage return, so it still gets its newline, and empty text leaves just the caption, colon,
  // space and newline.
  const std::vector<Case> cases = {
      {"ERROR", "Cannot start screen.\n", "ERROR: Cannot start screen.\n"},
      {"ERROR", "Unknown command: x", "ERROR: Unknown command: x\n"},
      {"ERROR", "", "ERROR: \n"},
      {"Note", "two\nlines\n\r", "Note: two\nlines\n\r\n"},
  };
  HeadlessWindow window;
  std::vector<MessageBoxRecord> expected;
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    window.ShowMessageBox(c.text, c.caption);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.text;
    // The record takes caption then text, the reverse of the call's argument order, and holds the
    // text as passed, without the newline added for printing.
    expected.push_back({c.caption, c.text});
  }
  EXPECT_EQ(window.MessageBoxes(), expected);
}

TEST(HeadlessWindowTest, PumpDeliversInOrderWithOnePaintLast) {
  HeadlessWindow window;
  Recorder recorder;
  window.SetHandler(&recorder);
  // Posts a further message while the pump is running. It must go out in the same pump, behind the
  // messages already queued but ahead of the paint.
  recorder.react = [&](const Message& m) {
    if (m.kind == MessageKind::kCommand) window.Post(Message::Moved());
  };
  window.Invalidate();
  window.Post(Message::Command(CommandId::kOpen));
  window.Post(Message::KeyDown(Key::kLeft, true));
  window.Invalidate();
  window.Post(Message::MouseMove({3, 4}, {.left = false, .right = true, .middle = false}));
  window.Post(Message::FilesDropped({"/tmp/a b.cfg", "/tmp/c.cfg"}));

  // Four posted messages, the kMoved from the reaction and one paint make 6. Both Invalidate calls
  // share that paint, although the first came before every Post.
  EXPECT_EQ(window.PumpMessages(), 6);
  EXPECT_EQ(Kinds(recorder.seen),
            (std::vector<MessageKind>{MessageKind::kCommand, MessageKind::kKeyDown,
                                      MessageKind::kMouseMove, MessageKind::kFilesDropped,
                                      MessageKind::kMoved, MessageKind::kPaint}));
  EXPECT_EQ(recorder.seen[0].commandId, CommandId::kOpen);
  EXPECT_TRUE(recorder.seen[1].control);
  EXPECT_EQ(recorder.seen[2].point, (Point{3, 4}));
  EXPECT_TRUE(recorder.seen[2].buttons.right);
  EXPECT_EQ(recorder.seen[3].paths, (std::vector<std::string>{"/tmp/a b.cfg", "/tmp/c.cfg"}));
  EXPECT_EQ(window.Invalidations(), 2);
  EXPECT_FALSE(window.IsInvalid());
  EXPECT_EQ(window.PumpMessages(), 0);
}

TEST(HeadlessWindowTest, CloseRequestDestroysAndQuitEndsThePump) {
  HeadlessWindow window;
  Recorder recorder;
  window.SetHandler(&recorder);
  ASSERT_TRUE(window.StartTimer(500));
  // Nothing here answers the close request, yet kDestroyed must follow it. Quitting from that
  // reaction keeps the paint posted behind it from being delivered.
  recorder.react = [&](const Message& m) {
    if (m.kind == MessageKind::kDestroyed) {
      window.StopTimer();
      window.PostQuit(0);
    }
  };
  window.RequestClose();
  window.Post(Message::Paint());
  window.PumpMessages();

  EXPECT_EQ(Kinds(recorder.seen),
            (std::vector<MessageKind>{MessageKind::kCloseRequest, MessageKind::kDestroyed}));
  EXPECT_EQ(window.CloseRequests(), 1);
  EXPECT_TRUE(window.Destroyed());
  EXPECT_TRUE(window.QuitPosted());
  EXPECT_FALSE(window.TickTimer());
  // A message posted after the quit is not delivered either: the pump returns 0 and the recorder
  // stays at two.
  window.Post(Message::Timer());
  EXPECT_EQ(window.PumpMessages(), 0);
  EXPECT_EQ(recorder.seen.size(), 2u);
}

TEST(HeadlessWindowTest, QuitStopsDeliveryOfLaterMessages) {
  HeadlessWindow window;
  Recorder recorder;
  window.SetHandler(&recorder);
  recorder.react = [&](const Message& m) {
    if (m.kind == MessageKind::kTimer) window.PostQuit(3);
  };
  window.Post(Message::Timer());
  window.Post(Message::Paint());
  // The timer message whose reaction quits still counts, so the result is 1 and not 0.
  EXPECT_EQ(window.PumpMessages(), 1);
  EXPECT_EQ(window.ExitCode(), 3);
}

TEST(HeadlessWindowTest, TimerTicksOnlyWhileRunning) {
  HeadlessWindow window;
  Recorder recorder;
  window.SetHandler(&recorder);
  EXPECT_FALSE(window.TickTimer());
  EXPECT_FALSE(window.StartTimer(0));
  ASSERT_TRUE(window.StartTimer(500));
  EXPECT_EQ(window.TimerPeriodMs(), 500);
  // Two ticks before a single pump must arrive as two kTimer messages; they are not merged the way
  // repeated invalidations are.
  EXPECT_TRUE(window.TickTimer());
  EXPECT_TRUE(window.TickTimer());
  window.PumpMessages();
  window.StopTimer();
  EXPECT_FALSE(window.TimerRunning());
  EXPECT_FALSE(window.TickTimer());
  EXPECT_EQ(Kinds(recorder.seen),
            (std::vector<MessageKind>{MessageKind::kTimer, MessageKind::kTimer}));
}

TEST(HeadlessWindowTest, IdleRunsWhileWorkRemainsAndNothingWaits) {
  HeadlessWindow window;
  Recorder recorder;
  window.SetHandler(&recorder);
  recorder.idleWork = 3;
  // The result is the number of HandleIdle calls, including the last one that answered false.
  EXPECT_EQ(window.RunIdle(100), 3);
  EXPECT_EQ(window.RunIdle(100), 1);  // asked once, reports nothing left

  recorder.idleWork = 5;
  window.Post(Message::Timer());
  // A waiting message holds idle work back completely. Once it is pumped, the argument caps the
  // calls: two are made although idleWork started at 5.
  EXPECT_EQ(window.RunIdle(100), 0);
  window.PumpMessages();
  EXPECT_EQ(window.RunIdle(2), 2);
}

TEST(HeadlessWindowTest, DialogsAnswerFromTheScriptAndRecordTheirCalls) {
  HeadlessWindow window;
  window.ScriptSizeDialog(SizeChoice::kLarge);
  EXPECT_EQ(window.RunSizeDialog(SizeChoice::kMedium), SizeChoice::kLarge);
  // The script is used up: the current choice stays.
  EXPECT_EQ(window.RunSizeDialog(SizeChoice::kLarge), SizeChoice::kLarge);
  EXPECT_EQ(window.SizeDialogCalls(),
            (std::vector<SizeChoice>{SizeChoice::kMedium, SizeChoice::kLarge}));

  const std::vector<FileFilter> filters = {{"Scene Files (*.cfg)", "*.cfg"},
                                           {"All Files (*.*)", "*.*"}};
  window.ScriptOpenFile("/scenes/hall.cfg");
  // A scripted nullopt is an answer of its own, using up one entry. The third call finds the
  // script empty and gets nullopt as well, so only the call log tells the two apart.
  window.ScriptOpenFile(std::nullopt);
  EXPECT_EQ(window.ChooseOpenFile(filters), "/scenes/hall.cfg");
  EXPECT_EQ(window.ChooseOpenFile(filters), std::nullopt);
  EXPECT_EQ(window.ChooseOpenFile(filters), std::nullopt);
  ASSERT_EQ(window.OpenFileCalls().size(), 3u);
  EXPECT_EQ(window.OpenFileCalls()[0], filters);

  window.RunAboutDialog();
  EXPECT_EQ(window.AboutDialogCalls(), 1);
}

TEST(HeadlessWindowTest, ProgramStartsAreRecordedWithTheirArgumentsWhole) {
  HeadlessWindow window;
  // The second element mixes spaces, quotes and shell syntax. Comparing the whole vector
  // afterwards shows it was kept as one argument, neither split nor rewritten.
  const std::vector<std::string> argv = {"/opt/gyrovue/rotaview", "a b; $(rm -rf x) 'q'"};
  EXPECT_TRUE(window.StartProgram(argv));
  window.SetStartProgramResult(false);
  EXPECT_FALSE(window.StartProgram({"missing"}));
  EXPECT_FALSE(window.StartProgram({}));
  // Starts that return false are recorded too, even the one with an empty argument list.
  ASSERT_EQ(window.ProgramStarts().size(), 3u);
  EXPECT_EQ(window.ProgramStarts()[0], argv);
}

TEST(HeadlessWindowTest, ModalHookRunsInsideBoxesAndDialogsButNotWithinItself) {
  HeadlessWindow window;
  Recorder recorder;
  window.SetHandler(&recorder);
  int hookRuns = 0;
  // The nested box must not start the hook again, or the two would recurse without end. The outer
  // box and the about dialog run it once each, giving 2 runs, and the outer box plus two nested
  // ones give 3 records.
  window.SetWhileModal([&] {
    ++hookRuns;
    window.ShowMessageBox("nested", "ERROR");  // a box opened from a dispatched message
    window.PumpMessages();
  });
  window.Post(Message::Timer());
  testing::internal::CaptureStderr();
  window.ShowMessageBox("outer", "ERROR");
  window.RunAboutDialog();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(hookRuns, 2);
  EXPECT_EQ(window.MessageBoxes().size(), 3u);
  // The test pumps nowhere but in the hook, so this message was delivered while the outer box was
  // still open.
  EXPECT_EQ(Kinds(recorder.seen), (std::vector<MessageKind>{MessageKind::kTimer}));
}

TEST(HeadlessWindowTest, FixedClientSizeKeepsTheWindowOnScreen) {
  struct Case {
    Point origin;
    Rect client;
  };
  // A negative origin is raised to 0 on each axis separately, and the size is then added to give
  // right and bottom. Origin (-30, 40) becomes (0, 40), so the client ends at 480 and 40 + 360 =
  // 400.
  const std::vector<Case> cases = {
      {{-30, -5}, {0, 0, 480, 360}},
      {{-30, 40}, {0, 40, 480, 400}},
      {{12, 40}, {12, 40, 492, 400}},
  };
  for (const Case& c : cases) {
    HeadlessWindow window;
    window.SetWindowOrigin(c.origin);
    EXPECT_FALSE(window.SizeFixed());
    ASSERT_TRUE(window.SetClientSize(480, 360));
    EXPECT_TRUE(window.SizeFixed());
    EXPECT_EQ(window.ClientScreenRect(), c.client);
  }
  HeadlessWindow window;
  EXPECT_FALSE(window.SetClientSize(0, 360));
  EXPECT_FALSE(window.SetClientSize(480, -1));
}

TEST(HeadlessWindowTest, RecordsCursorMenuFocusAndDebugOutput) {
  HeadlessWindow window;
  EXPECT_EQ(window.CurrentCursor(), CursorShape::kArrow);
  window.SetCursorShape(CursorShape::kPick);
  EXPECT_EQ(window.CurrentCursor(), CursorShape::kPick);
  window.SetCursorPosition({300, 200});
  EXPECT_EQ(window.CursorPosition(), (Point{300, 200}));

  // A menu item counts as enabled until something disables it.
  EXPECT_TRUE(window.MenuItemEnabled(CommandId::kClose));
  window.EnableMenuItem(CommandId::kClose, false);
  window.EnableMenuItem(CommandId::kSize, true);
  EXPECT_FALSE(window.MenuItemEnabled(CommandId::kClose));
  EXPECT_TRUE(window.MenuItemEnabled(CommandId::kSize));

  window.SetFocus();
  EXPECT_EQ(window.FocusRequests(), 1);
  window.DebugOutput("createcompatible dc failed\n");
  // Debug text is kept exactly as passed, trailing newline included.
  EXPECT_EQ(window.DebugLines(), (std::vector<std::string>{"createcompatible dc failed\n"}));
}

TEST(HeadlessWindowTest, PrimarySurfaceHasTheClientSizeAndSavesAsPng) {
  HeadlessWindow window;
  std::string error;
  // No primary surface exists yet, so saving must fail and explain itself through error.
  EXPECT_FALSE(window.SavePrimaryPng(testing::TempDir() + "/none.png", &error));
  EXPECT_FALSE(error.empty());

  ASSERT_TRUE(window.SetClientSize(6, 4));
  std::unique_ptr<Surface> primary = window.CreatePrimarySurface();
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->Width(), 6);
  EXPECT_EQ(primary->Height(), 4);
  ASSERT_TRUE(primary->Fill(0xF800));
  // The process id keeps test processes running at the same time from sharing a file.
  const std::string path = testing::TempDir() + "/primary_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(window.SavePrimaryPng(path, &error)) << error;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(ReadPngRgb8(path, &width, &height, &rgb, &error)) << error;
  unlink(path.c_str());
  EXPECT_EQ(width, 6);
  EXPECT_EQ(height, 4);
  // The PNG fills the bits a 565 word lacks with ones: red 31 becomes 31 * 8 + 7 = 255, green 0
  // becomes 3 and blue 0 becomes 7.
  EXPECT_EQ(std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 3),
            (std::vector<std::uint8_t>{255, 3, 7}));

  // The caller owns the surface. Once it is destroyed the window must report null instead of a
  // dangling pointer.
  primary.reset();
  EXPECT_EQ(window.Primary(), nullptr);
}

}  // namespace
}  // namespace gyrovue::platform::headless
