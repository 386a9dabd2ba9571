#include "geometry/debug_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gyrovue::geometry {

DebugOutSink::~DebugOutSink() {
  SwitchOff();
}

void DebugOutSink::SwitchOn(const char* path) {
  if (on_ && path_ == path) return;
  SwitchOff();
  path_ = path;
  on_ = true;
  openFailed_ = false;
}

void DebugOutSink::SwitchOff() {
  EndFrame();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  on_ = false;
  buffered_ = 0;
}

bool DebugOutSink::Open() {
  if (fd_ >= 0) return true;
  if (openFailed_) return false;
  // No following links: a planted debug.out link must not redirect our appends. Non-blocking so
  // that a FIFO of that name cannot stall the frame; only a regular file is accepted.
  const int fd = open(path_.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    openFailed_ = true;
    return false;
  }
  fd_ = fd;
  fileBytes_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

void DebugOutSink::Append(const char* text, std::size_t length) {
  if (!on_ || !Open() || fileBytes_ > kMaxBytes) return;
  if (buffered_ + length > sizeof buffer_) EndFrame();
  if (length > sizeof buffer_) return;
  std::memcpy(buffer_ + buffered_, text, length);
  buffered_ += length;
  fileBytes_ += length;
}

void DebugOutSink::EndFrame() {
  std::size_t done = 0;
  while (fd_ >= 0 && done < buffered_) {
    const ssize_t n = write(fd_, buffer_ + done, buffered_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a full disk drops the rest of this frame's lines
    done += static_cast<std::size_t>(n);
  }
  buffered_ = 0;
}

void DebugOutSink::ItemsTotal(int total) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "In ColorPolygons3D AItemsTotal = %d\n", total);
  Append(line, static_cast<std::size_t>(n));
}

void DebugOutSink::VerticesTotal(int total) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "In ColorPolygons3D AVerticesTotal = %d\n", total);
  Append(line, static_cast<std::size_t>(n));
}

void DebugOutSink::NoShading() {
  static constexpr char kLine[] = "In ColorPolygons3D_NoShading\n";
  Append(kLine, sizeof kLine - 1);
}

}  // namespace gyrovue::geometry
