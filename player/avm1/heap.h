// The tracing collector: every script object and scope is a GcCell the Heap owns. A collection
// marks what the roots reach and frees the rest, so object graphs with cycles are reclaimed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace nxr::avm1 {

class GcCell;
class Value;

class Marker {
 public:
  void mark(GcCell* cell);
  void mark(const Value& v);
  // Traces what was marked; called by the heap until nothing new is found.
  void drain();

 private:
  std::vector<GcCell*> pending_;
};

class GcCell {
 public:
  virtual ~GcCell() = default;
  virtual void trace(Marker&) {}

 private:
  friend class Heap;
  friend class Marker;
  bool marked_ = false;
  uint32_t blockSize_ = 0;  // bytes of the heap block the cell lives in
};

class Heap {
 public:
  Heap() = default;
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;
  ~Heap();

  template <typename T, typename... Args>
  T* make(Args&&... args) {
    const size_t size = blockSize(sizeof(T));
    void* block = allocate(size);
    T* cell;
    try {
      cell = new (block) T(std::forward<Args>(args)...);
    } catch (...) {
      release(block, size);
      throw;
    }
    static_cast<GcCell*>(cell)->blockSize_ = uint32_t(size);
    cells_.push_back(cell);
    ++allocatedSinceCollect_;
    return cell;
  }

  // Marks from `markRoots` and frees every cell it did not reach. Returns the cells freed.
  template <typename F>
  size_t collect(F&& markRoots) {
    Marker m;
    markRoots(m);
    m.drain();
    return sweep();
  }

  bool wantsCollection() const { return allocatedSinceCollect_ > threshold_; }
  size_t liveCells() const { return cells_.size(); }

 private:
  size_t sweep();
  void destroy(GcCell* cell);
  // Blocks of freed cells are kept by size and reused: scripts make and drop many small objects.
  static constexpr size_t kGranule = 16;
  static constexpr size_t kPooledUpTo = 512;
  static size_t blockSize(size_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }
  void* allocate(size_t size);
  void release(void* block, size_t size);
  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* free_[kPooledUpTo / kGranule + 1] = {};
  std::vector<GcCell*> cells_;
  size_t allocatedSinceCollect_ = 0;
  size_t threshold_ = 20000;
};

}  // namespace nxr::avm1
