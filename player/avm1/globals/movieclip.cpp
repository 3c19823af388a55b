// The prototypes of display objects: MovieClip, TextField and Button. Their methods need the
// display list and are added by the timeline, which owns it.
#include "builtins.h"

namespace nxr::avm1 {

namespace {

Value clipCtor(Activation&, Object* self, std::span<const Value>) { return objValue(self); }

}  // namespace

void installMovieClip(Engine& e) {
  e.movieClipProto = e.makeObject();
  defineClass(e, u"MovieClip", clipCtor, nullptr, e.movieClipProto);
  e.textFieldProto = e.makeObject();
  defineClass(e, u"TextField", clipCtor, nullptr, e.textFieldProto);
  e.buttonProto = e.makeObject();
  defineClass(e, u"Button", clipCtor, nullptr, e.buttonProto);
  // Clips and buttons with handlers show the hand cursor unless told otherwise.
  for (Object* p : {e.movieClipProto, e.buttonProto}) {
    p->defineOwn(u"useHandCursor", Value(true), attr::DontEnum);
  }
  // Whether the object reacts to the mouse; a button's shows in for-in, a clip's does not.
  e.movieClipProto->defineOwn(u"enabled", Value(true), attr::DontEnum);
  e.buttonProto->defineOwn(u"enabled", Value(true));
}

}  // namespace nxr::avm1
