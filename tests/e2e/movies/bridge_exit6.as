// A movie of SWF version 6: the runtime stores it as version 8 and plays it behind the bridge
// movie like any older movie; it ends the run with 6.
#version 6
#size 320 240
#background 2080C0
nxr.Application.exitWithCode(6);
stop();
