// What the script engine asks of its embedder: the player control implements this over its
// events, and nxrplay over its console.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "value.h"

namespace nxr::avm1 {

class Host {
 public:
  virtual ~Host() = default;
  // One trace line, without its line end.
  virtual void trace(const String& line) = 0;
  // Diagnostics for the movie's author: a script stopped, a limit reached.
  virtual void diagnostic(const String& message) = 0;
  virtual void fsCommand(const String& command, const String& args) = 0;
  // ExternalInterface.call: the request XML in the control's format; returns the reply XML,
  // or nothing when no container answers.
  virtual bool externalCall(const String& requestXml, String& replyXml) = 0;
  virtual bool externalAvailable() { return false; }
  // getURL and the load operations: the embedder fetches; nothing happens when it refuses.
  virtual void getUrl(const String& url, const String& target, int method) {
    (void)url, (void)target, (void)method;
  }
  // Reads a file a movie asks for by URL, resolved against the movie's own location.
  virtual bool fetch(const String& url, std::vector<uint8_t>& bytes) {
    (void)url, (void)bytes;
    return false;
  }
  // The same for embedders whose transfers take time: asked again each frame while `pending`
  // (the first ask starts the transfer), then `done` with the bytes or `failed`.
  enum class FetchStatus { done, pending, failed };
  // The address a URL the movie gave names (a loaded movie's `_url`); as given by default.
  virtual String resolveUrl(const String& url) { return url; }
  virtual FetchStatus fetchStatus(const String& url, std::vector<uint8_t>& bytes) {
    return fetch(url, bytes) ? FetchStatus::done : FetchStatus::failed;
  }
  // Storage of shared objects. A key is '/'-separated parts: the movie's domain, the folders
  // of its path and the object's name, each non-empty and never "." or "..". A write replaces
  // the stored bytes whole or not at all.
  virtual bool readStored(const String& key, std::vector<uint8_t>& bytes) {
    (void)key, (void)bytes;
    return false;
  }
  virtual bool writeStored(const String& key, std::span<const uint8_t> bytes) {
    (void)key, (void)bytes;
    return false;
  }
  virtual void removeStored(const String& key) { (void)key; }
  // Milliseconds since the movie started (getTimer); the headless player counts frames.
  virtual double timerMilliseconds() = 0;
};

}  // namespace nxr::avm1
