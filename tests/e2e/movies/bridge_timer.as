// A runtime timer's ticks reach the movie as calls of "onAppTimer5" and as "Timer5" events of
// nxr.Application.Timer, both counting from 0. After three of each the timers stop and the run
// ends with 50, or 51 when the counts were not 0, 1, 2 in both.
#version 8
#size 320 240
#background 2080C0
var calls = [];
var events = [];
var done = false;
function onAppTimer5(count) {
  calls.push(count);
  check();
}
nxr.Application.Timer.addEventListener("Timer5", function (e) {
  events.push(e.count);
  check();
});
function check() {
  if (done || calls.length < 3 || events.length < 3) return;
  done = true;
  nxr.Application.Timer.stopAll();
  var ok = calls.slice(0, 3).join(",") == "0,1,2" && events.slice(0, 3).join(",") == "0,1,2";
  nxr.Application.exitWithCode(ok ? 50 : 51);
}
nxr.Application.Timer.start(5, 40, true);
stop();
