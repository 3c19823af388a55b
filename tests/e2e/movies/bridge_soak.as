// Many calls of mixed methods, each fifth one answered by a call back into the movie through
// "nxr.__callFunction". After the first 1000 the movie sets the title "soak 1000" and waits for
// a resize of its form (the test measures the process meanwhile); after the resize it makes the
// rest of the calls (NXR_E2E_SOAK_CALLS in all, 10000 when it is not set) and sets the title
// "soak done", or "soak lost calls" when a call back did not arrive.
#version 8
#size 320 240
#background 2080C0
var total = Number(nxr.Application.getEnvVar("NXR_E2E_SOAK_CALLS")) || 10000;
var made = 0;
var called = 0;
function onCalled(caption) {
  ++called;
}
function round() {
  switch (made % 5) {
    case 0:
      nxr.Application.getFormNames();
      break;
    case 1:
      nxr.Application.getEnvVar("NXR_E2E_SOAK_CALLS");
      break;
    case 2:
      nxr.Application.setEnvVar("NXR_E2E_SOAK_MADE", String(made));
      break;
    case 3:
      nxr.Extensions.Example.add(made, 1);
      break;
    case 4:
      nxr.Extensions.Example.callBack("onCalled");
      break;
  }
  ++made;
}
// The calls run on frames, a share each frame, as a movie's own work does.
var perFrame = 250;
var target = 1000;
this.onEnterFrame = function () {
  if (made >= target) return;
  var end = Math.min(made + perFrame, target);
  while (made < end) round();
  if (made == 1000 && target == 1000) {
    nxr.Application.title = "soak 1000";
  } else if (made == total) {
    nxr.Application.title = called == Math.floor(total / 5) ? "soak done" : "soak lost calls";
  }
};
function onFormResize() {
  if (made == 1000) target = total;
}
stop();
