// What a fuzz target demands of every message the readers write: no NUL byte, a bounded length,
// and nothing but one of the system's fixed texts with, in its gaps, a piece of the input (shown
// escaped or lower-cased as the readers show it), a number, or one of the store's own texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/scene_config.h"
#include "models/model_messages.h"

namespace gyrovue::fuzz {

// Who writes a message.
enum class Writer {
  kSceneReader,  // the scene file's message boxes
  kModelReader,  // the model and stroke readers' lines
  kViewer,       // the viewer's and the loader's own boxes
  kBox,          // a message box: the scene reader's or the viewer's
};

// One message the system can write: its fixed text, with %s where a text from outside goes,
// %f and %d where a number goes.
struct MessageForm {
  Writer writer;
  std::string_view pattern;
};

// Every message the readers, the store (inside the model lines) and the viewer can write.
std::span<const MessageForm> MessageForms();

// No message may be longer: the longest name a reader keeps, escaped, twice, and the fixed text.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{64} * 1024;

class MessageChecker {
 public:
  // `quoted` are the texts a message may quote from: the input and the names the target chose.
  // A fatal checker stops the process at the first message that breaks the rules, so that the
  // fuzzer keeps the input; otherwise the problems are collected.
  MessageChecker(std::vector<std::string> quoted, bool fatal);

  // True when `message` keeps the rules; otherwise false, and the problem is kept.
  bool Check(Writer writer, std::string_view message);
  // A problem found by other means than a message (pixels that changed across a restore).
  void Fail(std::string problem);
  const std::vector<std::string>& Problems() const { return problems_; }
  // The indices into MessageForms() of the forms matched so far.
  const std::set<std::size_t>& Seen() const { return seen_; }

 private:
  bool Matches(std::string_view pattern, std::string_view message) const;
  bool GapAllowed(char kind, std::string_view gap) const;
  bool Quoted(std::string_view text) const;

  std::vector<std::string> shown_;
  bool fatal_;
  std::set<std::size_t> seen_;
  std::vector<std::string> problems_;
};

// Sinks that check each message as it is written, and stop the process at the first that
// breaks the rules, so that the fuzzer keeps the input.
class CheckedModelSink final : public models::ModelMessageSink {
 public:
  explicit CheckedModelSink(MessageChecker& checker) : checker_(checker) {}
  void Write(std::string_view bytes, std::uint32_t line) override;

 private:
  MessageChecker& checker_;
};

class CheckedSceneSink final : public app::SceneMessageSink {
 public:
  explicit CheckedSceneSink(MessageChecker& checker) : checker_(checker) {}
  void Report(std::string_view text, std::uint32_t line) override;

 private:
  MessageChecker& checker_;
};

}  // namespace gyrovue::fuzz
