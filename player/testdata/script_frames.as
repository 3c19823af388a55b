// A movie whose frames the control's timeline calls reach: each frame's script notes itself.
#version 8
var log = "";
stop();
#frame
#label second
log += "[2]";
#frame
log += "[3]";
stop();
