// Objects in cycles: a million objects, each pair pointing at each other, made and dropped over
// ten frames; the figure is the time of the work alone.
var rounds = 0;
var kept = 0;
var elapsed = 0;
function work() {
  for (var i = 0; i < 50000; i++) {
    var a = {n: i};
    var b = {n: i + 1, other: a};
    a.other = b;
    kept = (kept + a.other.n) % 1000003;
  }
}
onEnterFrame = function () {
  var start = getTimer();
  work();
  elapsed += getTimer() - start;
  if (++rounds == 10) {
    delete onEnterFrame;
    trace("objects " + kept);
    trace(elapsed);
  }
};
stop();
