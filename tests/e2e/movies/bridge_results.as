// Results of module methods reach the movie as they were made: a built-in module's quoted text
// (an environment variable the test sets), an extension plug-in's quoted text, a list and a
// number. Ends the run with 10 when every one arrived intact, else with 10 plus a bit for each
// that did not.
#version 8
#size 320 240
#background 2080C0
var sent = "say \"hi\" 'there' C:\\dir\\sub\\ [1,2] {x: 1} Grüße ✓ 日本 &lt; &amp; & <b>";
var failed = 0;
if (nxr.Application.getEnvVar("NXR_E2E_TEXT") !== sent) failed |= 1;
// The plug-in quotes its greeting as it is: no backslashes in what it repeats.
var greeting = "say \"hi\" [1,2] {x: 1} Grüße ✓ &lt; & <b>";
if (nxr.Extensions.Example.greet(greeting) !== "Hello, " + greeting) failed |= 2;
var names = nxr.Application.getFormNames();
if (!(names instanceof Array) || names.length != 1 || names[0] !== "main") failed |= 4;
if (nxr.Extensions.Example.add(40, 2) !== 42) failed |= 8;
nxr.Application.exitWithCode(10 + failed);
stop();
