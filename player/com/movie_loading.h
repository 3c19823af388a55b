// Transfers of movies and resources: local paths are read with CreateFileA, everything else (and
// paths that cannot be opened that way) is bound through a URL moniker with the control's own
// bind-status callback. Both functions come from the import table, so a container that
// intercepts them can serve the control's movies itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/lock.h"

namespace nxr::player {

// What a transfer delivers its bytes to, on whatever thread the source reports.
class LoadTarget {
 public:
  virtual void onLoadData(int slot, uint32_t generation, const uint8_t* data, size_t size) = 0;
  virtual void onLoadDone(int slot, uint32_t generation, HRESULT result) = 0;
  // A reference for the length of one report; false once the target is going.
  virtual bool tryAcquire() = 0;
  virtual void releaseAcquired() = 0;

 protected:
  ~LoadTarget() = default;
};

// A binding may outlive the control (a container can keep it open), so it reaches the control
// only through this channel, which the control closes when its last reference goes.
class LoadChannel {
 public:
  explicit LoadChannel(LoadTarget* target) : target_(target) {}
  LoadChannel(const LoadChannel&) = delete;
  LoadChannel& operator=(const LoadChannel&) = delete;
  void close();

  // The target with a reference of its own, or nothing once the target is gone.
  class Hold {
   public:
    explicit Hold(LoadChannel& channel);
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();
    LoadTarget* operator->() const { return target_; }
    explicit operator bool() const { return target_ != nullptr; }

   private:
    LoadTarget* target_ = nullptr;
  };

 private:
  CriticalSection lock_;
  LoadTarget* target_;
};

// Reads a local file to the target; false when it cannot be opened.
bool readFile(LoadTarget& target, int slot, uint32_t generation, const std::u16string& path);
// Binds a URL moniker; the data arrives through the channel, now or later.
void bindUrl(const std::shared_ptr<LoadChannel>& channel, LoadTarget& target, int slot,
             uint32_t generation, const std::u16string& url);

}  // namespace nxr::player
