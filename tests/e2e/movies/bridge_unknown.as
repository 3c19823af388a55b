// Calls the runtime cannot route: a method the Application module lacks and a declared class no
// module serves. Each shows the runtime's error box and returns an empty text; then the run ends
// with 20, or 21 when a call returned anything else.
#version 8
#size 320 240
#background 2080C0
var method = nxr.Application.noSuchMethod("x");
var module = nxr.FileSystem.listFiles();
nxr.Application.exitWithCode(method === "" && module === "" ? 20 : 21);
stop();
