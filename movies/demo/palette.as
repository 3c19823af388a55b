// The demo's second form, a tool window beside the main form.
#version 10
#size 240 180
#background E0A030
var title = "palette";
stop();
