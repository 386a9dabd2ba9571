/*
 * Reads a regular file through one 64 KiB buffer, with large reads going past it. The buffer holds
 * the `end_` bytes that start at file offset `bufferStart_`, and `pos_` is the next one to give
 * out. The descriptor's own offset stays at `bufferStart_ + end_`, so Seek, Refill and Read must
 * change these together.
 */
#include "imaging/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/allocation.h"

namespace gyrovue::imaging {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

// read(2) that retries interrupted calls; the bytes read, 0 at the end, -1 on error.
ssize_t ReadSome(int fd, void* out, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd, out, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

ImageFile::~ImageFile() {
  Close();
}

bool ImageFile::Open(const char* path) {
  Close();
  // Non-blocking, so that opening a FIFO without a writer returns at once and the type check below
  // can refuse it.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  buffer_.reset(TryNewArray<std::uint8_t>(kBufferBytes));
  if (!buffer_) {
    ::close(fd);
    return false;
  }
  // Stored only after each step has succeeded, so a failed Open leaves the object closed.
  fd_ = fd;
  length_ = static_cast<std::uint64_t>(st.st_size);
  bufferStart_ = 0;
  pos_ = end_ = 0;
  return true;
}

void ImageFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.reset();
  length_ = 0;
  bufferStart_ = 0;
  pos_ = end_ = 0;
}

bool ImageFile::Seek(std::uint64_t offset) {
  if (fd_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  // The end of the buffer counts as inside: the next read then refills from the descriptor's
  // offset, which is already there.
  if (offset >= bufferStart_ && offset <= bufferStart_ + end_) {
    pos_ = static_cast<std::size_t>(offset - bufferStart_);
    return true;
  }
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  bufferStart_ = offset;
  pos_ = end_ = 0;
  return true;
}

bool ImageFile::Refill() {
  if (fd_ < 0) return false;
  // Called with the buffer used up, so this keeps Position() the same even when the read then
  // fails.
  bufferStart_ += end_;
  pos_ = end_ = 0;
  const ssize_t n = ReadSome(fd_, buffer_.get(), kBufferBytes);
  if (n <= 0) return false;
  end_ = static_cast<std::size_t>(n);
  return true;
}

int ImageFile::RefillAndReadByte() {
  if (!Refill()) return -1;
  return buffer_[pos_++];
}

std::size_t ImageFile::Read(void* out, std::size_t count) {
  auto* dest = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < count) {
    if (pos_ < end_) {
      const std::size_t n = std::min(count - done, end_ - pos_);
      std::memcpy(dest + done, buffer_.get() + pos_, n);
      pos_ += n;
      done += n;
      continue;
    }
    if (fd_ < 0) break;
    if (count - done >= kBufferBytes) {
      // Large reads go straight to the caller's memory.
      bufferStart_ += end_;
      pos_ = end_ = 0;
      const ssize_t n = ReadSome(fd_, dest + done, count - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
      bufferStart_ += static_cast<std::uint64_t>(n);
      continue;
    }
    if (!Refill()) break;
  }
  return done;
}

}  // namespace gyrovue::imaging
