// Times round trips of one script call (the movie, the bridge movie, the runtime, the reply read
// by the bridge movie's reader) with getTimer() and ends the run with the mean time of one call
// in microseconds.
#version 8
#size 320 240
#background 2080C0
var calls = 2000;
nxr.Application.getFormNames();
var start = getTimer();
for (var i = 0; i < calls; ++i) nxr.Application.getFormNames();
var elapsed = getTimer() - start;
nxr.Application.exitWithCode(Math.round(elapsed * 1000 / calls));
stop();
