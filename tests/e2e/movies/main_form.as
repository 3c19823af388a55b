// The main form's movie of the end-to-end form projects: a stage in a colour the tests look for.
#size 320 240
#background 2080C0
var form = "main";
stop();
