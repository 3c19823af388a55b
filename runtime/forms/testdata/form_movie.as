// The movie of a test form; the tests choose its SWF version when they compile it.
#size 320 240
#background 336699
var ready = true;
stop();
