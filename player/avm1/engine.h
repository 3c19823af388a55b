// The script engine of one player: the heap, the global object and the built-in prototypes,
// the operand stack shared by every action block, the interpreter's entry points and the
// conversions that may call into script.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>

#include "activation.h"
#include "host.h"
#include "object.h"
#include "stage_object.h"

namespace nxr::avm1 {

struct Limits {
  int maxCallDepth = 256;                    // nested function calls before the script stops
  uint64_t maxActionsPerFrame = 20'000'000;  // actions run in one frame before scripts stop
  size_t maxStringLength = 1u << 24;         // characters in one string
  size_t maxStackDepth = 1u << 20;           // values on the operand stack
};

// Input state the embedder reports.
struct InputState {
  bool keysDown[256] = {};
  int lastKeyCode = 0;
  int lastAscii = 0;
  bool capsLock = false, numLock = false;
  // Every press of a key (or mouse button) flips its toggle, which Key.isToggled reports.
  bool toggled[256] = {};
  bool mouseVisible = true;
};

// A load requested by a script, carried out when the player next processes loads.
struct PendingLoad {
  Object* target = nullptr;
  String url;
  enum class Kind { variables, loadVars, netConnection } kind = Kind::variables;
  String method = {};  // "POST" with a body, or empty
  String contentType = {};
  std::string body = {};
};

struct Interval {
  int id = 0;
  Value function;  // a function, or an object whose method is called
  Value object;
  String method;
  std::vector<Value> args;
  double interval = 0;
  double due = 0;
  bool once = false;  // setTimeout
};

class Engine {
 public:
  Engine(Host& host, int rootVersion);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Host& host() { return host_; }
  void setStage(Stage* stage) { stage_ = stage; }
  Stage* stage() { return stage_; }
  Heap& heap() { return heap_; }
  Limits& limits() { return limits_; }
  int rootVersion() const { return rootVersion_; }

  // Entry points from the timeline; scripts that throw or stop end here, never beyond.
  void runActions(const MovieBytes& bytes, size_t start, size_t length, StageObject* clip,
                  int version);
  // Calls a handler (onEnterFrame, onLoad, a listener...) if `object` has one; returns whether
  // it existed.
  bool callHandler(Object* object, StringView name, std::span<const Value> args = {},
                   Value* result = nullptr);
  bool callFunctionFromHost(const Value& function, const Value& thisValue,
                            std::span<const Value> args, Value* result);
  void beginFrame() {
    actionsThisFrame_ = 0;
    aborted_ = false;
  }
  void advanceTimers(double milliseconds);
  // Runs a collection when enough was allocated and no native code holds raw references.
  void maybeCollect();
  void collect();
  std::function<void(Marker&)> markStageRoots;

  // Object model operations (may run getters, setters, watchers and __resolve).
  Value getMember(Activation& act, const Value& base, StringView name);
  Value getMember(Activation& act, Object* base, StringView name);
  void setMember(Activation& act, const Value& base, StringView name, const Value& value);
  void setMember(Activation& act, Object* base, StringView name, const Value& value);
  bool hasProperty(Activation& act, Object* base, StringView name);
  bool hasOwnProperty(Activation& act, Object* base, StringView name);
  bool deleteMember(Activation& act, Object* base, StringView name);
  std::vector<String> enumerate(Activation& act, Object* object);

  Value call(Activation& act, const Value& function, const Value& thisValue,
             std::span<const Value> args);
  // Getters and setters run with `super` above the object that holds them.
  Value callAccessor(Activation& act, Object* fn, Object* thisObj, std::span<const Value> args,
                     Object* holder);
  Value callMethod(Activation& act, const Value& object, StringView name,
                   std::span<const Value> args);
  Value construct(Activation& act, const Value& constructor, std::span<const Value> args);
  bool instanceOf(Activation& act, const Value& v, Object* constructor);

  // Conversions with the script-visible steps (valueOf/toString of objects).
  Value toPrimitive(Activation& act, const Value& v, bool preferString = false);
  double toNumber(Activation& act, const Value& v);
  String toString(Activation& act, const Value& v);
  bool toBool(Activation& act, const Value& v) { return primitiveToBool(v, act.version); }
  Object* toObject(Activation& act, const Value& v);
  int32_t toInt32(Activation& act, const Value& v) { return avm1::toInt32(toNumber(act, v)); }
  String typeOf(const Value& v);

  // Makers.
  Object* makeObject() { return heap_.make<Object>(objectProto); }
  ArrayObject* makeArray(std::vector<Value> elements = {});
  FunctionObject* makeNative(NativeFunction f, NativeFunction ctor = nullptr,
                             Object* prototype = nullptr);
  void defineMethod(Object* target, StringView name, NativeFunction f,
                    uint16_t flags = attr::DontEnum | attr::DontDelete);
  FunctionObject* makeScriptFunction(Activation& act, std::shared_ptr<const FunctionCode> code);
  Object* makeError(Activation& act, StringView message);

  // Resolves a path ("_root.a", "/a/b", "../c") against a clip.
  StageObject* resolveTarget(Activation& act, StageObject* start, StringView path);
  Object* resolvePath(Activation& act, StageObject* start, StringView path, bool& found);
  Value lookupVariable(Activation& act, StringView name);
  String toStringNoThrow(Activation& act, const Value& v);
  Value callScript(Activation& caller, FunctionObject* f, const Value& thisValue,
                   std::span<const Value> args, Object* superProto);

  // The object of a function's local scope, made when first needed (see callScript).
  Object* localsObject(Scope* scope);
  // Makes the locals objects of a scope chain that is about to be shared (a closure, a rebuilt
  // chain), so that every holder sees the same variables.
  void makeLocalsObjects(Scope* chain);

  // Variables by name through the scope chain (with slash and dot paths).
  Value getVariable(Activation& act, StringView name);
  void setVariable(Activation& act, StringView name, const Value& value);

  // Output a trace line.
  void trace(const String& line) { host_.trace(line); }

  Object* global = nullptr;
  Object* objectProto = nullptr;
  Object* functionProto = nullptr;
  Object* arrayProto = nullptr;
  Object* stringProto = nullptr;
  Object* numberProto = nullptr;
  Object* booleanProto = nullptr;
  Object* movieClipProto = nullptr;
  Object* textFieldProto = nullptr;
  Object* buttonProto = nullptr;
  Object* errorProto = nullptr;
  Object* dateProto = nullptr;
  Object* xmlNodeProto = nullptr;
  Object* xmlProto = nullptr;
  FunctionObject* objectCtor = nullptr;
  FunctionObject* arrayCtor = nullptr;
  FunctionObject* functionCtor = nullptr;
  FunctionObject* asBroadcaster = nullptr;

  InputState input;
  double stageWidth = 550, stageHeight = 400;  // pixels
  int utcOffsetMinutes = 0;                    // the time zone Date shows
  std::optional<double> fixedNow;              // a fixed clock for reproducible runs
  std::map<int, Interval> intervals;
  std::vector<PendingLoad> pendingLoads;
  // Fetches the pending loads through the host and delivers them (variables, onData, onLoad).
  void processLoads();
  int nextIntervalId = 1;
  double timerNow = 0;
  // Classes registered with Object.registerClass, by export name.
  std::map<String, Object*> registeredClasses;
  std::vector<String> classRegistrationOrder;  // their names, the latest registration last
  // Functions the container may call by name (ExternalInterface.addCallback).
  struct ExternalCallback {
    Value instance;
    Value function;
  };
  std::map<String, ExternalCallback> externalCallbacks;
  // The movie's address, which shared objects are stored under.
  String movieUrl;
  // Shared objects by storage key; changed ones are written when the engine goes.
  std::map<String, Object*> sharedObjects;
  void flushSharedObjects();
  std::vector<Value> stack;  // operand stack, shared by every action block
  // Objects the running actions popped and may still use while they call into script (valueOf,
  // toString, getters, setters, watchers); marked by the collector. An action block releases its
  // own entries between actions (see the interpreter) and when it ends.
  std::vector<GcCell*> held;
  int nativeDepth = 0;  // native code is holding raw references: no collection
  int callDepth = 0;

  // Runs an activation's code; used by function calls and the entry points.
  void execute(Activation& act, const MovieBytes& bytes, size_t start, size_t length);
  // Counts an action (stopping scripts past the limit); true once every 1024 actions, when the
  // interpreter does its periodic work.
  bool countAction() {
    const uint64_t n = ++actionsThisFrame_;
    if (n > limits_.maxActionsPerFrame) actionLimitReached();
    return (n & 1023) == 0;
  }
  uint64_t actionCounter() const { return actionsThisFrame_; }
  // Lookup starting at `from` with getters called on `thisObj` (super.member).
  bool getMemberFrom(Activation& act, Object* from, StringView name, Value& out, Object* thisObj) {
    return getMemberRaw(act, from, name, out, thisObj, 0);
  }
  uint64_t randomState = 0x2545F4914F6CDD1Dull;
  [[noreturn]] void abortScripts(const String& why);
  bool aborted() const { return aborted_; }
  Activation* current = nullptr;  // innermost running activation, for the collector
  // The primitive string `this` of the running native when it takes one in place (see
  // FunctionObject::takesPrimitiveThis), else null.
  const Value* primitiveThis() const { return primitiveThis_; }
  // String growth check: throws ScriptAbort past the limit.
  void checkLength(size_t length);

 private:
  friend class Interpreter;
  Host& host_;
  Stage* stage_ = nullptr;
  Heap heap_;
  Limits limits_;
  int rootVersion_;
  uint64_t actionsThisFrame_ = 0;
  bool aborted_ = false;
  const Value* primitiveThis_ = nullptr;
  enum class Lookup { missing, found, needsObject };
  Lookup findOnPrototypes(Activation& act, Object* start, StringView name, Value& out);
  bool getMemberRaw(Activation& act, Object* base, StringView name, Value& out, Object* thisObj,
                    int depth);
  [[noreturn]] void actionLimitReached();
};

// A string of a movie's actions or tags: UTF-8 from version 6, Latin-1 before.
String decodeMovieString(std::string_view bytes, int version);

// Registration of the built-ins, one per file in globals/.
void installObject(Engine& e);
void installFunction(Engine& e);
void installArray(Engine& e);
void installString(Engine& e);
void installNumber(Engine& e);
void installBoolean(Engine& e);
void installMath(Engine& e);
// Math's function with a number of the player's native table 200.
NativeFunction mathNative(int index);
void installGlobalFunctions(Engine& e);
void installMovieClip(Engine& e);
void installError(Engine& e);
void installDate(Engine& e);
void installSystem(Engine& e);
// The security sandbox System.security.sandboxType reports.
void setSandboxType(Engine& e, StringView type);
void installXml(Engine& e);
void installLoadVars(Engine& e);
void installExternalInterface(Engine& e);
// Sets the variables of "a=1&b=2" text on an object.
void decodeVariables(Activation& act, Object* target, StringView text);
// An object's enumerable variables as "a=1&b=2", in enumeration order.
String encodeVariables(Activation& act, Object* source);
// getURL: the host navigates to `url`. A "GET" or "POST" method sends the clip's variables.
void navigateToUrl(Activation& act, StageObject* clip, const String& url, const String& target,
                   int method);
void installBroadcaster(Engine& e);
void installGeom(Engine& e);
void installBitmapData(Engine& e);
void installSound(Engine& e);
void installFileReference(Engine& e);
void installAsNative(Engine& e);
void installSharedObject(Engine& e);
void installNetConnection(Engine& e);
void makeBroadcaster(Engine& e, Object* o);

// Argument helper for natives.
inline const Value& arg(std::span<const Value> args, size_t i) {
  static const Value undefined;
  return i < args.size() ? args[i] : undefined;
}

}  // namespace nxr::avm1
