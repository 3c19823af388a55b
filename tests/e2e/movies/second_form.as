// The second form's movie of the end-to-end form projects.
#size 200 150
#background C06020
var form = "second";
stop();
