// The demo's main form: a stage in the demo's blue; the player draws its frame marker over it.
#version 10
#size 640 480
#background 1E5AA0
var title = "nxr demo";
stop();
