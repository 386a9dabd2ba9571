// An image file opened for reading: regular files only (a FIFO or a device named by a model would
// block or never end), read through a buffer so that byte-wise decoders stay cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gyrovue::imaging {

class ImageFile {
 public:
  ImageFile() = default;
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // False when the file cannot be opened, is not a regular file, or no buffer can be had.
  bool Open(const char* path);
  void Close();

  // The length found when the file was opened.
  std::uint64_t Length() const { return length_; }
  std::uint64_t Position() const { return bufferStart_ + pos_; }
  bool Seek(std::uint64_t offset);

  // Up to `count` bytes; fewer only at the end of the file or on a read error.
  std::size_t Read(void* out, std::size_t count);

  // The next byte, or -1 at the end of the file or on a read error.
  int ReadByte() {
    if (pos_ < end_) return buffer_[pos_++];
    return RefillAndReadByte();
  }

 private:
  int RefillAndReadByte();
  bool Refill();

  int fd_ = -1;
  std::uint64_t length_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace gyrovue::imaging
