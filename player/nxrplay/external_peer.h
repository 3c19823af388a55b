// A scripted container for movies that use ExternalInterface: it answers the movie's calls and
// calls the movie's callbacks as a list says, and reports every difference from the list.
//
// The list (the conformance corpus's .ei files), one entry a line, '#' starts a comment:
//   call NAME ARGS [=> RESULT]   the movie calls NAME with the JSON array ARGS, in this order;
//                                the container answers RESULT (JSON), or nothing
//   invoke NAME ARGS => RESULT   once the movie has registered the callback NAME, the container
//                                calls it with ARGS and expects RESULT
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avm1/engine.h"

namespace nxr::nxrplay {

// A JSON value as the list writes it.
struct JsonMember;
struct Json {
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> items;          // array
  std::vector<JsonMember> members;  // object, in written order
};
struct JsonMember {
  std::string key;
  Json value;
};

// Parses one JSON text; false with a message when it is not one.
bool parseJson(std::string_view text, Json& out, std::string& error);
std::string jsonText(const Json& v);
// Equal values; members of objects in any order.
bool jsonEqual(const Json& a, const Json& b);

class ExternalPeer {
 public:
  // Reads the list; false with a message naming the line when a line cannot be read.
  bool load(const std::string& text, std::string& error);

  // The movie called: checks the call against the next expected one and gives its reply.
  bool answer(const avm1::String& request, avm1::String& reply);
  // Calls the callbacks of the list that the movie has registered by now, in order.
  void invokeRegistered(avm1::Engine& engine);
  // Everything the movie did differently from the list, expected calls and callbacks that
  // never happened included.
  std::vector<std::string> finish();

 private:
  struct Entry {
    std::string name;
    Json args;
    bool hasResult = false;
    Json result;
    int line = 0;
  };
  std::vector<Entry> calls_, invokes_;
  size_t nextCall_ = 0, nextInvoke_ = 0;
  std::vector<std::string> failures_;
};

}  // namespace nxr::nxrplay
