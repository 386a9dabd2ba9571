// The answer of an internal step of a store: done, failed with the text the store's
// LastMessage() then answers, or not tried at all.
#pragma once

namespace gyrovue::imaging {

enum class StepResult { kDone, kFailed, kNotTried };

// After a failure `message` is the text to show; a step that was not tried leaves the last text
// as it was.
struct StepOutcome {
  StepResult result = StepResult::kDone;
  const char* message = "";

  static constexpr StepOutcome Done() { return {}; }
  static constexpr StepOutcome Failed(const char* message) {
    return {StepResult::kFailed, message};
  }
  static constexpr StepOutcome NotTried() { return {StepResult::kNotTried, ""}; }
  constexpr bool Succeeded() const { return result == StepResult::kDone; }
};

}  // namespace gyrovue::imaging
