// The movie the control's load tests play: variables and a movie from beside it, and variables
// from a URL the container names.
#version 8
loadVariables("loads_vars.txt", this);
loadMovieNum("loads_child.swf", 1);
var lv = new LoadVars();
lv.onLoad = function (ok) {
  viaUrl = ok ? this.word : "failed";
};
flash.external.ExternalInterface.addCallback("loadFrom", null, function (url) {
  lv.load(url);
  return "loading";
});
