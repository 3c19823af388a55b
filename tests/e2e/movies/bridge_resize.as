// A resize of the form reaches the movie twice: as the callback "onFormResize" and as the event
// "FormResize" of nxr.Application. Once both carried the same values for the main form, the run
// ends with the client width times 1000 plus the client height; otherwise with 1.
#version 8
#size 320 240
#background 2080C0
var legacy = "";
var done = false;
function onFormResize(name, clientWidth, clientHeight, width, height) {
  legacy = [name, clientWidth, clientHeight, width, height].join(",");
}
nxr.Application.addEventListener("FormResize", function (e) {
  if (done) return;
  done = true;
  var seen = [e.formname, e.clientWidth, e.clientHeight, e.width, e.height].join(",");
  var code = seen == legacy && e.formname == "main"
      ? Number(e.clientWidth) * 1000 + Number(e.clientHeight) : 1;
  nxr.Application.exitWithCode(code);
});
// The test resizes the form once it sees this title.
nxr.Application.title = "resize ready";
stop();
