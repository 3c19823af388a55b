/*
 * Tracks the transfer of each movie level and of the fetched resource, plus the variables and
 * properties a container sets. start() resets a slot and stamps it with a fresh generation;
 * deliver() appends bytes and, for level 0, estimates progress from the header's stated length;
 * finish() parses the whole buffer once. Calls carrying an older generation, or arriving after
 * finish, are ignored. The frame, colour and label queries answer from level 0 only after it has
 * parsed.
 */
#include "player/movie_levels.h"

#include <algorithm>
#include <new>

#include "base/text.h"
#include "player/control_properties.h"

namespace nxr::player {
namespace {

// A drive prefix such as "C:" or a leading slash or backslash makes the URL absolute.
bool isAbsolutePath(const std::u16string& url) {
  return (url.size() >= 2 && url[1] == u':') ||
         (!url.empty() && (url[0] == u'\\' || url[0] == u'/'));
}

}  // namespace

bool hasScheme(std::u16string_view url) {
  const size_t colon = url.find(u':');
  if (colon == std::u16string_view::npos || colon < 2) return false;
  return std::all_of(url.begin(), url.begin() + colon, [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'-' || c == u'.';
  });
}

std::u16string resolveUrl(const std::u16string& movieUrl, const std::u16string& url) {
  if (url.empty() || hasScheme(url) || isAbsolutePath(url)) return url;
  const size_t slash = movieUrl.find_last_of(hasScheme(movieUrl) ? u"/" : u"/\\");
  if (movieUrl.empty() || slash == std::u16string::npos) return url;
  return movieUrl.substr(0, slash + 1) + url;
}

uint32_t MovieLevels::start(int slot, std::u16string url) {
  std::lock_guard locked(lock_);
  Level& level = levels_[slot];
  // Resets the whole level first, so bytes and parse results of the replaced transfer never mix
  // with the new one.
  level = Level{};
  level.generation = nextGeneration_++;
  // An empty URL leaves the level inactive, so deliver and finish reject it and state() reports
  // none.
  level.active = !url.empty();
  level.url = std::move(url);
  return level.generation;
}

MovieLevels::Delivery MovieLevels::deliver(int slot, uint32_t generation, const uint8_t* data,
                                           size_t size) {
  std::lock_guard locked(lock_);
  Delivery delivery;
  const auto it = levels_.find(slot);
  if (it == levels_.end() || it->second.generation != generation || !it->second.active) {
    return delivery;
  }
  Level& level = it->second;
  // Read before the append, so firstData is true only for the first delivery that reaches an empty
  // buffer.
  delivery.firstData = level.bytes.empty();
  try {
    level.bytes.insert(level.bytes.end(), data, data + size);
  } catch (const std::bad_alloc&) {
    level.active = false;  // out of memory: the transfer fails
    level.failed = true;
    return delivery;
  }
  delivery.accepted = true;
  if (slot == 0) {
    SwfMovie header;
    // The header is reparsed from the accumulated bytes on every delivery. With a stated length of
    // 2000 and 500 bytes received, percent is 25; it is capped at 99.
    if (parseSwfSignature(level.bytes, header) == SwfStatus::ok && header.fileLength > 0) {
      level.movie.fileLength = header.fileLength;
      // Compressed movies arrive smaller than their stated length; the end is reported at
      // completion.
      delivery.percent =
          long(std::min<uint64_t>(99, uint64_t(level.bytes.size()) * 100 / header.fileLength));
    }
  }
  return delivery;
}

bool MovieLevels::finish(int slot, uint32_t generation, bool failed) {
  std::lock_guard locked(lock_);
  const auto it = levels_.find(slot);
  if (it == levels_.end() || it->second.generation != generation || !it->second.active) {
    return false;
  }
  Level& level = it->second;
  level.active = false;
  // A level with no bytes fails, but the fetch slot never does on emptiness and is never parsed,
  // so its bytes are kept raw.
  level.failed = failed || (slot >= 0 && level.bytes.empty());
  if (!level.failed && slot >= 0) {
    try {
      level.parsed = parseSwf(level.bytes, level.movie) == SwfStatus::ok;
    } catch (const std::bad_alloc&) {
      level.parsed = false;  // too large to read: the transfer fails
    }
    level.failed = !level.parsed;
  }
  // Only a parsed level 0 reports completion; a fetch always yields false.
  return level.parsed && slot == 0;
}

bool MovieLevels::isCurrentMovie(uint32_t generation) const {
  std::lock_guard locked(lock_);
  const auto it = levels_.find(0);
  // Matches the generation only, whether that transfer is still loading, done or failed.
  return it != levels_.end() && it->second.generation == generation;
}

// The caller must hold lock_.
const Level* MovieLevels::parsedMovie() const {
  const auto it = levels_.find(0);
  return it != levels_.end() && it->second.parsed ? &it->second : nullptr;
}

long MovieLevels::frameCount() const {
  std::lock_guard locked(lock_);
  const Level* level = parsedMovie();
  return level ? level->movie.frameCount : 0;
}

long MovieLevels::frameRate() const {
  std::lock_guard locked(lock_);
  const Level* level = parsedMovie();
  return level ? level->movie.frameRate : 0;
}

long MovieLevels::framesLoaded() const {
  std::lock_guard locked(lock_);
  const Level* level = parsedMovie();
  return level ? long(level->movie.framesLoaded) : 0;
}

long MovieLevels::backgroundColor() const {
  std::lock_guard locked(lock_);
  const Level* level = parsedMovie();
  return level && level->movie.backgroundColor ? long(*level->movie.backgroundColor) : -1;
}

long MovieLevels::percentLoaded() const {
  std::lock_guard locked(lock_);
  const auto it = levels_.find(0);
  if (it == levels_.end()) return 0;
  const Level& level = it->second;
  if (level.parsed) return 100;
  // A zero length means the header is not read yet; returning 0 also avoids dividing by it.
  if (level.movie.fileLength == 0) return 0;
  return long(std::min<uint64_t>(99, uint64_t(level.bytes.size()) * 100 / level.movie.fileLength));
}

long MovieLevels::labelFrame(std::u16string_view label) const {
  std::lock_guard locked(lock_);
  const Level* level = parsedMovie();
  if (!level) return -1;
  const auto& labels = level->movie.frameLabels;
  const auto it = labels.find(utf16ToUtf8(label));
  return it == labels.end() ? -1 : long(it->second);
}

std::u16string MovieLevels::labelAt(long frame) const {
  std::string best;
  uint32_t bestFrame = 0;
  {
    std::lock_guard locked(lock_);
    if (const Level* level = parsedMovie()) {
      for (const auto& [name, at] : level->movie.frameLabels) {
        // Keeps the label with the highest frame not past the given one; with equal frames the
        // later name in map order wins because of >=.
        if (at <= uint32_t(frame) && (best.empty() || at >= bestFrame)) {
          best = name;
          bestFrame = at;
        }
      }
    }
  }
  // Converts outside the lock; text that fails conversion yields an empty string.
  return utf8ToUtf16(best).value_or(u"");
}

void MovieLevels::inspect(int slot, const std::function<void(const Level*)>& f) const {
  std::lock_guard locked(lock_);
  const auto it = levels_.find(slot);
  // f runs under the non-recursive mutex, so it must not call back into this object.
  f(it == levels_.end() ? nullptr : &it->second);
}

void MovieVariables::set(std::u16string name, std::u16string value) {
  std::lock_guard locked(lock_);
  variables_[std::move(name)] = std::move(value);
}

std::optional<std::u16string> MovieVariables::get(const std::u16string& name) const {
  std::lock_guard locked(lock_);
  const auto it = variables_.find(name);
  if (it == variables_.end()) return std::nullopt;
  return it->second;
}

void MovieVariables::setAll(const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
  std::lock_guard locked(lock_);
  // Names present in pairs overwrite earlier values; all other variables stay.
  for (const auto& [name, value] : pairs) variables_[name] = value;
}

void MovieVariables::setProperty(const std::u16string& target, int property, std::u16string value) {
  std::lock_guard locked(lock_);
  // The target is lowercased here and in property(), so lookups ignore its case.
  properties_[{lowerCase(target), property}] = std::move(value);
}

std::optional<std::u16string> MovieVariables::property(const std::u16string& target,
                                                       int property) const {
  std::lock_guard locked(lock_);
  const auto it = properties_.find({lowerCase(target), property});
  if (it == properties_.end()) return std::nullopt;
  return it->second;
}

}  // namespace nxr::player
