// Loops: nested counting loops with integer arithmetic on local variables.
function work() {
  var sum = 0;
  for (var i = 0; i < 1000; i++) {
    for (var j = 0; j < 1000; j++) {
      sum = (sum + i * j + (j & 7)) % 1000003;
    }
  }
  return sum;
}
var start = getTimer();
var result = work();
var elapsed = getTimer() - start;
trace("loops " + result);
trace(elapsed);
stop();
