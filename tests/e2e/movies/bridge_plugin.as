// An extension plug-in's methods, called from the movie: a number, a greeting, and a call back
// into the movie with the form's caption. Ends the run with 70 when all were right, else 71.
#version 8
#size 320 240
#background 2080C0
var sum = nxr.Extensions.Example.add(40, 2);
var hello = nxr.Extensions.Example.greet("road");
function onCalled(caption) {
  var ok = sum === 42 && hello === "Hello, road" && caption == "Bridge Form";
  nxr.Application.exitWithCode(ok ? 70 : 71);
}
nxr.Extensions.Example.callBack("onCalled");
stop();
