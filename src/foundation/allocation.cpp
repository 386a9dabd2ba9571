#include "foundation/allocation.h"

#include <cstdlib>

namespace gyrovue {
namespace {

// The seam's only state: the fault plan of the running test, per thread so that a plan in one
// test thread never fails another thread's allocations.
struct FaultPlan {
  bool active = false;
  bool failAfter = false;
  std::int64_t failAt = 0;
  std::int64_t attempts = 0;
};

FaultPlan& Plan() {
  thread_local FaultPlan plan;
  return plan;
}

}  // namespace

bool AllocationPermitted() {
  FaultPlan& plan = Plan();
  if (!plan.active) return true;
  ++plan.attempts;
  if (plan.failAfter) return plan.attempts < plan.failAt;
  return plan.attempts != plan.failAt;
}

void* TryAllocate(std::size_t bytes) {
  if (bytes > kMaxAllocationBytes) return nullptr;
  if (!AllocationPermitted()) return nullptr;
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): raw bytes, given back by FreeAllocation
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void FreeAllocation(void* block) {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): frees what TryAllocate gave
  std::free(block);
}

AllocationFaultScope::AllocationFaultScope(std::int64_t failAt, bool failAfter) {
  FaultPlan& plan = Plan();
  plan.active = true;
  plan.failAfter = failAfter;
  plan.failAt = failAt;
  plan.attempts = 0;
}

AllocationFaultScope::~AllocationFaultScope() {
  Plan() = FaultPlan{};
}

std::int64_t AllocationFaultScope::Attempts() const {
  return Plan().attempts;
}

}  // namespace gyrovue
