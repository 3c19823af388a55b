// The shortest road of a call: the movie asks the runtime to end the run with 3.
#version 8
#size 320 240
#background 2080C0
nxr.Application.exitWithCode(3);
stop();
