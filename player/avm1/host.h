// What the script engine asks of its embedder: the player control implements this over its
// events, and nxrplay over its console.
#pragma once

#include <span>
#include <string>
#include <utility>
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
  // A request a movie makes: data to fetch, or a window to navigate. `method` is "GET" or
  // "POST" when the movie sends variables or data along, empty otherwise.
  struct Request {
    String url;
    String target;  // a navigation's window
    String method;
    String contentType;                                // of a POST's body
    std::string body;                                  // a fetch's data sent by POST
    std::vector<std::pair<String, String>> variables;  // a navigation's form fields
  };
  // A navigation (getURL); by default the plain getUrl above.
  virtual void navigate(const Request& r) {
    getUrl(r.url, r.target, r.method == u"GET" ? 1 : r.method == u"POST" ? 2 : 0);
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
  // A fetch with what it sends; by default the plain fetchStatus above.
  virtual FetchStatus fetchRequest(const Request& r, std::vector<uint8_t>& bytes) {
    return fetchStatus(r.url, bytes);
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
  // The platform and version the player reports ($version, System.capabilities.version).
  virtual String playerVersion() { return u"WIN 32,0,0,0"; }
  // Milliseconds since the movie started (getTimer); the headless player counts frames.
  virtual double timerMilliseconds() = 0;
};

}  // namespace nxr::avm1
