// Calls and events through "nxr.__callFunction", in the movie of the second form.
flash.external.ExternalInterface.addCallback("setVariable", null, function (name, value) {
  set(name, value);
});
function onFormResize(name, clientWidth, clientHeight, width, height) {
  trace("root onFormResize " + arguments.length + " " + [name, clientWidth, clientHeight, width,
        height].join(" ") + " " + (this == _level0));
}
_global.globalHandler = function (a, b) {
  trace("global " + a + " " + b + " " + arguments.length);
};
nxr.Application.addEventListener("FormResize", function (e) {
  trace(e.type + " " + e.formname + " " + e.clientWidth + "x" + e.clientHeight + " " +
        e.width + "x" + e.height + " " + (e.target == nxr.Application));
});
nxr.Application.addEventListener("DragDrop", {DragDrop: function (e) {
  trace("DragDrop " + e.files.length + " " + e.files[1]);
}});
nxr.Application.Timer.addEventListener("Timer2", {handleEvent: function (e) {
  trace(e.type + " " + e.count);
}});
// A dotted name is a path on the root timeline; the function runs with its object as this.
var panel = {title: "panel", show: function (a, b) {
  trace("panel.show " + this.title + " " + a + " [" + b + "]");
}};
function onAppTimer2(count) {
  trace("onAppTimer2 " + count);
}
// An event naming an instance id reaches that instance.
var browser = new nxr.Browser();
browser.addEventListener("NavigateComplete", function (e) {
  trace("instance " + e.type + " " + e.url + " " + (e.target == browser));
});
trace("form " + nxr.Forms.thisForm.id + " " + nxr.Forms.thisForm.type);
