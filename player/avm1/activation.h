// One running piece of script: a frame's actions, an event handler or a function call, with
// its scope chain, registers, `this`, target clip and constant pool.
#pragma once

#include <memory>
#include <new>
#include <vector>

#include "object.h"

namespace nxr::avm1 {

class Engine;
class StageObject;

// A movie's bytes, shared by every block of code that points into them.
using MovieBytes = std::shared_ptr<const std::vector<uint8_t>>;
// The constant pool's strings, made into values once.
using ConstantPool = std::shared_ptr<const std::vector<Value>>;

struct FunctionCode {
  MovieBytes bytes;
  size_t start = 0, length = 0;
  String name;
  struct Param {
    uint8_t reg = 0;  // 0: a local variable
    String name;
  };
  std::vector<Param> params;
  bool isFunction2 = false;
  uint8_t registerCount = 0;
  uint16_t flags = 0;  // DefineFunction2 preload/suppress flags
  int version = 8;
  ConstantPool pool;
};

// An activation's registers: most functions use a few, kept inside the activation so that a
// call allocates nothing for them.
class RegisterFile {
 public:
  RegisterFile() { make(4); }
  ~RegisterFile() { release(); }
  RegisterFile(const RegisterFile&) = delete;
  RegisterFile& operator=(const RegisterFile&) = delete;
  // Sets `n` empty registers.
  void assign(size_t n) {
    release();
    make(n);
  }
  void clear() { release(); }
  size_t size() const { return size_; }
  Value& operator[](size_t i) { return data_[i]; }
  Value* begin() { return data_; }
  Value* end() { return data_ + size_; }

 private:
  static constexpr size_t kInline = 8;
  Value* inlineData() { return reinterpret_cast<Value*>(inline_); }
  void make(size_t n) {
    if (n > kInline) {
      heap_.assign(n, Value());
      data_ = heap_.data();
    } else {
      data_ = inlineData();
      for (size_t i = 0; i < n; ++i) new (data_ + i) Value();
    }
    size_ = n;
  }
  void release() {
    if (data_ == inlineData()) {
      for (size_t i = 0; i < size_; ++i) data_[i].~Value();
    } else {
      heap_.clear();
    }
    data_ = inlineData();
    size_ = 0;
  }
  alignas(Value) unsigned char inline_[kInline * sizeof(Value)];
  std::vector<Value> heap_;
  Value* data_ = inlineData();
  size_t size_ = 0;
};

class Activation {
 public:
  Activation(Engine& engine, int version) : engine(engine), version(version) {}
  Activation(const Activation&) = delete;

  bool caseSensitive() const { return version >= 7; }

  Engine& engine;
  int version;
  Scope* scope = nullptr;
  Value thisValue;
  FunctionObject* callee = nullptr;
  Object* arguments = nullptr;
  StageObject* target = nullptr;    // the clip tellTarget/setTarget points at
  StageObject* baseClip = nullptr;  // the clip whose code this is
  RegisterFile registers;           // four for frame scripts and handlers; calls set their own
  // Registers past this activation's own belong to the code that called it.
  Activation* outerRegisters = nullptr;
  Value* reg(size_t i) {
    Activation* a = this;
    for (int hops = 0; a && hops < 512; a = a->outerRegisters, ++hops) {
      if (i < a->registers.size()) return &a->registers[i];
    }
    return nullptr;
  }
  // The constant pool: one this activation's code defined, else its function's (kept by `code`,
  // which the running function holds: a call copies no shared pointer).
  ConstantPool pool;
  const FunctionCode* code = nullptr;
  const std::vector<Value>* constants() const {
    return pool ? pool.get() : code ? code->pool.get() : nullptr;
  }
  ConstantPool sharedPool() const { return pool ? pool : code ? code->pool : nullptr; }
  Value returnValue;
  Activation* caller = nullptr;
  int depth = 0;
  bool isFunction = false;
  // Where `super` looks up: the prototype above the one holding the called method.
  Object* superProto = nullptr;
  // Values native code keeps while it calls back into script, kept alive for the collector.
  std::vector<GcCell*> extraRoots;
  std::vector<Value> valueRoots;
};

// A script exception travelling to the nearest `try`; internal to the engine.
struct ScriptThrow {
  Value value;
};
// The engine stopped a script (a limit was reached); internal to the engine.
struct ScriptAbort {};

}  // namespace nxr::avm1
