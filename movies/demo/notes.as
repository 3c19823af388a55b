// The form the demo's main movie creates by script: a green stage of its own.
#version 8
#size 320 180
#background 30A050
var form = nxr.Forms.thisForm.id;
stop();
