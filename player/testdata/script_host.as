// The movie the control's tests play: it calls its container, answers the container's calls and
// counts its frames.
#version 8
var EI = flash.external.ExternalInterface;
var reply = EI.call("hello", "a<b", 2, true, null, [1, "x"], {k: "v"});
var replied = typeof reply + ":" + reply;
fscommand("ready", "now");
trace("script_host ready " + replied);

var frames = 0;
onEnterFrame = function () {
  frames++;
};

var counter = {count: 10};
EI.addCallback("join", null, function (a, b) {
  return a + "-" + b;
});
EI.addCallback("add", counter, function (n) {
  this.count += n;
  return this.count;
});
EI.addCallback("ask", null, function (what) {
  return "asked " + EI.call("inner", what);
});

var watched = "start";
this.watch("watched", function (name, old, now) {
  return old + ">" + now;
});
_global.nxr = {};
_global.nxr.addProperty("__callFunction", function () {
  return last;
}, function (v) {
  last = "set " + v;
});
createEmptyMovieClip("child", 1);
stop();
