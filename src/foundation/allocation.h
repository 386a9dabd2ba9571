// The one allocation seam. Every allocation that may fail goes through here, so that a test can
// make the k-th of them fail and check that the failure path leaves a clean, deletable object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace gyrovue {

// Requests above this many bytes are refused like a failed allocation. Linux overcommits, so a
// huge request would "succeed" and the process would die later when the pages are touched.
inline constexpr std::size_t kMaxAllocationBytes = std::size_t{1} << 31;

// Counts an allocation attempt; false when the test hook says this one must fail.
bool AllocationPermitted();

// Raw bytes (malloc semantics, suitably aligned for any object). Null on failure. A request for 0
// bytes succeeds and returns a valid unique pointer.
void* TryAllocate(std::size_t bytes);
void FreeAllocation(void* block);

// Hands a TryAllocate block back to the seam, so that a unique_ptr can own one.
struct FreeAllocationDeleter {
  void operator()(void* block) const { FreeAllocation(block); }
};
// A TryAllocate block seen as T (or T[]): freed with FreeAllocation when the owner goes.
template <class T>
using AllocatedBlock = std::unique_ptr<T, FreeAllocationDeleter>;

// TryAllocate of `bytes`, owned; null on failure.
template <class T>
AllocatedBlock<T> TryAllocateBlock(std::size_t bytes) {
  return AllocatedBlock<T>(static_cast<std::remove_extent_t<T>*>(TryAllocate(bytes)));
}

// new (std::nothrow) T(args...) through the seam; null on failure.
template <class T, class... Args>
T* TryNew(Args&&... args) {
  if (!AllocationPermitted()) return nullptr;
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the seam's new; the caller owns it
  return new (std::nothrow) T(std::forward<Args>(args)...);
}

// new (std::nothrow) T[count]() through the seam, with the byte size checked against the cap.
template <class T>
T* TryNewArray(std::size_t count) {
  if (count > kMaxAllocationBytes / sizeof(T)) return nullptr;
  if (!AllocationPermitted()) return nullptr;
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the seam's new[]; the caller owns it
  return new (std::nothrow) T[count == 0 ? 1 : count]();
}

// TryNew and TryNewArray, owned from the start; null on failure.
template <class T, class... Args>
std::unique_ptr<T> TryMakeUnique(Args&&... args) {
  return std::unique_ptr<T>(TryNew<T>(std::forward<Args>(args)...));
}
template <class T>
std::unique_ptr<T[]> TryMakeUniqueArray(std::size_t count) {
  return std::unique_ptr<T[]>(TryNewArray<T>(count));
}

// Grows a reusable array to at least `needed` entries through the seam; the old contents are not
// kept. False when that allocation fails (the array is then empty).
template <class T>
bool ReserveArray(std::unique_ptr<T[]>& array, std::uint32_t& capacity, std::uint32_t needed) {
  if (array != nullptr && capacity >= needed) return true;
  array = TryMakeUniqueArray<T>(needed);
  capacity = array != nullptr ? needed : 0;
  return array != nullptr;
}

// Test hook: while an instance lives, allocation attempts through the seam on this thread are
// counted from 1, and the attempt numbered `failAt` fails (with `failAfter`, every attempt from
// that number on fails). Instances do not nest.
class AllocationFaultScope {
 public:
  explicit AllocationFaultScope(std::int64_t failAt, bool failAfter = false);
  ~AllocationFaultScope();
  AllocationFaultScope(const AllocationFaultScope&) = delete;
  AllocationFaultScope& operator=(const AllocationFaultScope&) = delete;

  // Attempts counted so far in this scope.
  std::int64_t Attempts() const;
};

}  // namespace gyrovue
