#include "geometry/debug_out.h"
#include "foundation/fill_gaps.h"
#include "platform/texts.h"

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

namespace {

// Makes every missing folder of the ones leading to `file`, each readable by the user alone.
void MakePrivateFolders(const std::string& file) {
  for (std::size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    const std::string folder = file.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

}  // namespace

std::string StateFolderDebugOutPath(const char* stateHome, const char* home) {
  if (stateHome != nullptr && stateHome[0] == '/')
    return std::string(stateHome) + "/gyrovue/debug.out";
  if (home != nullptr && home[0] == '/')
    return std::string(home) + "/.local/state/gyrovue/debug.out";
  return {};
}

void DebugOutSink::SwitchOn(const char* path, MissingFolder folder) {
  if (on_ && path_ == path) return;
  SwitchOff();
  path_ = path;
  folder_ = folder;
  on_ = true;
  openFailed_ = false;
}

const char* DebugOutSink::RefusalOf(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return texts::kDebugOutNotExamined;
  if (!S_ISREG(info.st_mode)) return texts::kDebugOutNotRegular;
  // Appending through a second name would write into a file someone else chose.
  if (info.st_nlink > 1) return texts::kDebugOutHardLink;
  if (info.st_uid != geteuid()) return texts::kDebugOutOtherOwner;
  return nullptr;
}

void DebugOutSink::ReportRefusal(const std::string& why) {
  const std::string line = FillGaps(texts::kDebugOutRefused, {path_, why});
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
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
  // Tried once per switching on: whatever refuses the file now would refuse it every frame.
  openFailed_ = true;
  if (folder_ == MissingFolder::kCreatePrivate) MakePrivateFolders(path_);
  // No following links: a planted debug.out link must not redirect our appends. Non-blocking so
  // that a FIFO of that name cannot stall the frame; only a regular file is accepted.
  const int fd = open(path_.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    const int error = errno;
    ReportRefusal(error == ELOOP ? texts::kDebugOutSymbolicLink : std::strerror(error));
    return false;
  }
  if (const char* why = RefusalOf(fd)) {
    close(fd);
    ReportRefusal(why);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return false;
  }
  openFailed_ = false;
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
  const int n = std::snprintf(line, sizeof line, texts::kDebugItemsTotal, total);
  Append(line, static_cast<std::size_t>(n));
}

void DebugOutSink::VerticesTotal(int total) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, texts::kDebugVerticesTotal, total);
  Append(line, static_cast<std::size_t>(n));
}

void DebugOutSink::NoShading() {
  Append(texts::kDebugNoShading, sizeof texts::kDebugNoShading - 1);
}

}  // namespace gyrovue::geometry
