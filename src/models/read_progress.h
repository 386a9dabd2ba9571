// How far a model reader has come through its file's bytes, for a caller that shows long loads
// and may have to stop one (the window was closed meanwhile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace gyrovue::models {

// Told at the start of a model's text (done 0), now and then while it is read, and at its end
// (done == size): the file as the scene names it, the bytes read so far and the text's size.
// Answers false to stop the reader there: it reads nothing more and writes no more lines.
using ReadProgress = std::function<bool(std::string_view path, std::size_t done, std::size_t size)>;

// What a reader keeps to report its progress; quiet without a callback.
class ProgressReport {
 public:
  // Records between two reports: cheap enough not to show in a load, often enough to keep a
  // window answering.
  static constexpr std::uint32_t kRecordsPerReport = 256;

  ProgressReport(const ReadProgress* progress, std::string_view path, std::size_t size)
      : progress_(progress != nullptr && *progress ? progress : nullptr),
        path_(path),
        size_(size) {}

  bool Start() { return Tell(0); }
  // After each record, at byte `position`: false when the reading is to stop.
  bool Record(std::size_t position) {
    if (progress_ == nullptr || ++records_ < kRecordsPerReport) return true;
    records_ = 0;
    return Tell(position);
  }
  void Finish() { Tell(size_); }
  bool Stopped() const { return stopped_; }

 private:
  bool Tell(std::size_t position) {
    if (progress_ == nullptr || stopped_) return !stopped_;
    stopped_ = !(*progress_)(path_, position, size_);
    return !stopped_;
  }

  const ReadProgress* progress_;
  std::string_view path_;
  std::size_t size_;
  std::uint32_t records_ = 0;
  bool stopped_ = false;
};

}  // namespace gyrovue::models
