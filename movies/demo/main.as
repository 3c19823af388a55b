// The demo's main form: a stage in the demo's blue, played behind the bridge movie. Its script
// opens a further form from a movie the project carries and then sets the application's title,
// both through the nxr objects; the screenshot of scripts/demo shows the two.
#version 8
#size 640 480
#background 1E5AA0
var notesMovie = nxr.System.Paths.temp + "nxr_demo_notes.swf";
nxr.Application.Library.extractToFile("notes.swf", notesMovie);
nxr.Application.createForm("notes", "tool", notesMovie, 80, 600, 320, 180);
nxr.Application.title = "nxr demo: title set by script";
stop();
