#include "foundation/slot_index.h"

#include <cstring>

#include "foundation/numeric.h"

namespace gyrovue {
namespace {

using Node = SlotIndex::Node;

// Fixed pseudo-random priorities: the trees stay shallow in expectation whatever order the
// slots come in, and the same operations always build the same trees.
std::uint32_t Priority(std::uint32_t index) {
  std::uint32_t x = index * 0x9E3779B1u;
  x ^= x >> 15;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  return x;
}

// Splits `tree` into the slots below `key` and those above it (`key` is not in it).
void Split(Node* nodes, std::uint32_t tree, std::uint32_t key, std::uint32_t& low,
           std::uint32_t& high) {
  std::uint32_t* lowLink = &low;
  std::uint32_t* highLink = &high;
  while (tree != 0) {
    if (tree < key) {
      *lowLink = tree;
      lowLink = &nodes[tree].right;
      tree = nodes[tree].right;
    } else {
      *highLink = tree;
      highLink = &nodes[tree].left;
      tree = nodes[tree].left;
    }
  }
  *lowLink = 0;
  *highLink = 0;
}

// Joins two trees whose slots all lie below (`low`) and above (`high`) each other.
std::uint32_t Merge(Node* nodes, std::uint32_t low, std::uint32_t high) {
  std::uint32_t root = 0;
  std::uint32_t* link = &root;
  while (low != 0 && high != 0) {
    if (Priority(low) >= Priority(high)) {
      *link = low;
      link = &nodes[low].right;
      low = nodes[low].right;
    } else {
      *link = high;
      link = &nodes[high].left;
      high = nodes[high].left;
    }
  }
  *link = low != 0 ? low : high;
  return root;
}

void TreeInsert(Node* nodes, std::uint32_t& root, std::uint32_t index) {
  const std::uint32_t priority = Priority(index);
  std::uint32_t* link = &root;
  while (*link != 0 && Priority(*link) >= priority)
    link = index < *link ? &nodes[*link].left : &nodes[*link].right;
  Split(nodes, *link, index, nodes[index].left, nodes[index].right);
  *link = index;
}

void TreeErase(Node* nodes, std::uint32_t& root, std::uint32_t index) {
  std::uint32_t* link = &root;
  while (*link != index) {
    if (*link == 0) return;
    link = index < *link ? &nodes[*link].left : &nodes[*link].right;
  }
  *link = Merge(nodes, nodes[index].left, nodes[index].right);
  nodes[index] = Node{0, 0};
}

// The lowest slot of `tree` above `after`, 0 when none.
std::uint32_t TreeAbove(const Node* nodes, std::uint32_t tree, std::uint32_t after) {
  std::uint32_t best = 0;
  while (tree != 0) {
    if (tree > after) {
      best = tree;
      tree = nodes[tree].left;
    } else {
      tree = nodes[tree].right;
    }
  }
  return best;
}

bool Shareable(std::uint8_t use) {
  return use != 0 && use < 254;
}

std::uint32_t BucketCount(std::uint32_t capacity) {
  std::uint32_t n = 1;
  while (n < capacity)
    n <<= 1;
  return n;
}

}  // namespace

SlotIndex::SlotIndex(std::uint32_t capacity, std::uint32_t elementSize, const std::uint8_t* storage)
    : storage_(storage), capacity_(capacity), elementSize_(elementSize) {
  const std::uint64_t buckets = BucketCount(capacity);
  const std::uint64_t slots = std::uint64_t{capacity} + 1;
  // Per slot a group, two tree nodes, its group number and its state; the parts keep the
  // alignment of the four-byte fields because the byte-sized states come last.
  const std::uint64_t perSlot = sizeof(Group) + 2 * sizeof(Node) + sizeof(std::uint32_t) + 1;
  std::uint64_t slotBytes = 0;
  if (!CheckedProductBelow(kMaxAllocationBytes, &slotBytes, slots, perSlot)) return;
  const std::uint64_t total = slotBytes + buckets * sizeof(std::uint32_t);
  if (total > kMaxAllocationBytes) return;
  block_ = TryAllocateBlock<std::uint8_t[]>(total);
  if (block_ == nullptr) return;
  std::uint8_t* at = block_.get();
  const auto take = [&at](std::uint64_t bytes) {
    std::uint8_t* part = at;
    at += bytes;
    return part;
  };
  // The block is aligned for any object and every part before the states is a multiple of
  // four bytes long.
  groups_ = reinterpret_cast<Group*>(take(slots * sizeof(Group)));
  used_ = reinterpret_cast<Node*>(take(slots * sizeof(Node)));
  shareable_ = reinterpret_cast<Node*>(take(slots * sizeof(Node)));
  groupOf_ = reinterpret_cast<std::uint32_t*>(take(slots * sizeof(std::uint32_t)));
  buckets_ = reinterpret_cast<std::uint32_t*>(take(buckets * sizeof(std::uint32_t)));
  state_ = take(slots);
  bucketMask_ = static_cast<std::uint32_t>(buckets - 1);
  Clear();
}

void SlotIndex::Clear() {
  if (block_ == nullptr) return;
  std::memset(buckets_, 0, (std::size_t{bucketMask_} + 1) * sizeof(std::uint32_t));
  std::memset(state_, kNotIndexed, std::size_t{capacity_} + 1);
  groupsMade_ = 0;
  freeGroups_ = 0;
}

std::uint32_t SlotIndex::Hash(const void* element) const {
  const auto* bytes = static_cast<const std::uint8_t*>(element);
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  std::uint32_t i = 0;
  for (; i < elementSize_; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i, elementSize_ - i < 8 ? elementSize_ - i : 8);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  h *= 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>(h >> 32);
}

std::uint32_t SlotIndex::FindGroup(const void* element, std::uint32_t hash) const {
  for (std::uint32_t g = buckets_[hash & bucketMask_]; g != 0; g = groups_[g].next) {
    // Any slot of a group holds its bytes; the root of its tree is at hand.
    if (groups_[g].hash == hash && std::memcmp(Bytes(groups_[g].used), element, elementSize_) == 0)
      return g;
  }
  return 0;
}

std::uint32_t SlotIndex::NewGroup(std::uint32_t hash) {
  // A group holds at least one slot, so there are never more than capacity of them.
  std::uint32_t g = freeGroups_;
  if (g != 0) {
    freeGroups_ = groups_[g].next;
  } else {
    g = ++groupsMade_;
  }
  std::uint32_t& bucket = buckets_[hash & bucketMask_];
  groups_[g] = Group{bucket, 0, 0, hash};
  bucket = g;
  return g;
}

void SlotIndex::DropGroup(std::uint32_t g) {
  std::uint32_t* link = &buckets_[groups_[g].hash & bucketMask_];
  while (*link != g)
    link = &groups_[*link].next;
  *link = groups_[g].next;
  groups_[g].next = freeGroups_;
  freeGroups_ = g;
}

void SlotIndex::Insert(std::uint32_t index, std::uint8_t use) {
  if (block_ == nullptr || index == 0 || index > capacity_) return;
  if (state_[index] != kNotIndexed) Remove(index);
  const void* element = Bytes(index);
  const std::uint32_t hash = Hash(element);
  std::uint32_t g = FindGroup(element, hash);
  if (g == 0) g = NewGroup(hash);
  groupOf_[index] = g;
  used_[index] = Node{0, 0};
  TreeInsert(used_, groups_[g].used, index);
  state_[index] = kIndexed;
  SetUse(index, use);
}

void SlotIndex::Remove(std::uint32_t index) {
  if (block_ == nullptr || index == 0 || index > capacity_ || state_[index] == kNotIndexed) return;
  const std::uint32_t g = groupOf_[index];
  if (state_[index] == kIndexedShareable) TreeErase(shareable_, groups_[g].shareable, index);
  TreeErase(used_, groups_[g].used, index);
  state_[index] = kNotIndexed;
  if (groups_[g].used == 0) DropGroup(g);
}

void SlotIndex::SetUse(std::uint32_t index, std::uint8_t use) {
  if (block_ == nullptr || index == 0 || index > capacity_ || state_[index] == kNotIndexed) return;
  const bool wanted = Shareable(use);
  if (wanted == (state_[index] == kIndexedShareable)) return;
  Group& group = groups_[groupOf_[index]];
  if (wanted) {
    shareable_[index] = Node{0, 0};
    TreeInsert(shareable_, group.shareable, index);
    state_[index] = kIndexedShareable;
  } else {
    TreeErase(shareable_, group.shareable, index);
    state_[index] = kIndexed;
  }
}

std::uint32_t SlotIndex::Lowest(const void* element) const {
  if (block_ == nullptr) return 0;
  const std::uint32_t g = FindGroup(element, Hash(element));
  return g != 0 ? TreeAbove(used_, groups_[g].used, 0) : 0;
}

std::uint32_t SlotIndex::ShareableAbove(const void* element, std::uint32_t after) const {
  if (block_ == nullptr) return 0;
  const std::uint32_t g = FindGroup(element, Hash(element));
  return g != 0 ? TreeAbove(shareable_, groups_[g].shareable, after) : 0;
}

}  // namespace gyrovue
