// flash.net.FileReference and FileReferenceList: broadcasters whose browse and download ask the
// user for a file. This engine has no file dialog of its own, so every request the arguments
// allow is answered as a dialog the user cancelled: onCancel reaches the listeners once the
// running frame is over.
#include "builtins.h"

namespace nxr::avm1 {

namespace {

Value noCall(Activation&, Object*, std::span<const Value>) { return Value(); }

// Broadcasts "onCancel" with the object itself after the current frame's scripts.
void cancelLater(Engine& e, Object* self) {
  int id = -1;
  if (!e.intervals.empty() && e.intervals.begin()->first < 0) id = e.intervals.begin()->first - 1;
  Interval iv;
  iv.id = id;
  iv.object = Value(self);
  iv.method = u"broadcastMessage";
  iv.args = {Value(u"onCancel"), Value(self)};
  iv.due = e.timerNow;
  iv.once = true;
  e.intervals[id] = std::move(iv);
}

Value broadcasterCtor(Activation& act, Object* self, std::span<const Value>) {
  if (!self) return Value();
  const Value args[] = {Value(self)};
  act.engine.callMethod(act, Value(act.engine.asBroadcaster), u"initialize", args);
  return objValue(self);
}

// A list of file types: an array of objects that each name a description and extensions.
bool validTypeList(Activation& act, const Value& v) {
  Object* list = v.asObject();
  if (!list || !list->isArray()) return false;
  const auto& elements = static_cast<ArrayObject*>(list)->elements;
  if (elements.empty()) return false;
  for (const Value& entry : elements) {
    Object* o = entry.asObject();
    if (!o) return false;
    for (const char16_t* name : {u"description", u"extension"}) {
      const Value field = act.engine.getMember(act, o, name);
      if (!field.isString() || field.asString().empty()) return false;
    }
  }
  return true;
}

Value browse(Activation& act, Object* self, std::span<const Value> args) {
  if (!self) return Value(false);
  if (!args.empty() && !args[0].isUndefined() && !validTypeList(act, args[0])) return Value(false);
  cancelLater(act.engine, self);
  return Value(true);
}

// A URL to download from: a scheme and a host at least.
bool validUrl(StringView url) {
  const size_t scheme = url.find(u"://");
  if (scheme == StringView::npos || scheme == 0) return false;
  return scheme + 3 < url.size();
}

Value download(Activation& act, Object* self, std::span<const Value> args) {
  if (!self || args.empty()) return Value(false);
  const String url = act.engine.toString(act, args[0]);
  if (!validUrl(url)) return Value(false);
  cancelLater(act.engine, self);
  return Value(true);
}

// Uploading needs a file chosen with browse, which never happens here.
Value upload(Activation&, Object*, std::span<const Value>) { return Value(false); }

Value cancel(Activation&, Object*, std::span<const Value>) { return Value(); }

}  // namespace

void installFileReference(Engine& e) {
  Object* net = packageObject(e, {u"flash", u"net"});
  Object* p = e.makeObject();
  FunctionObject* cls = e.makeNative(noCall, broadcasterCtor, p);
  net->defineOwn(u"FileReference", fnValue(cls));
  e.defineMethod(p, u"browse", browse);
  e.defineMethod(p, u"download", download);
  e.defineMethod(p, u"upload", upload);
  e.defineMethod(p, u"cancel", cancel);

  Object* listProto = e.makeObject();
  FunctionObject* list = e.makeNative(noCall, broadcasterCtor, listProto);
  net->defineOwn(u"FileReferenceList", fnValue(list));
  e.defineMethod(listProto, u"browse", browse);
}

}  // namespace nxr::avm1
