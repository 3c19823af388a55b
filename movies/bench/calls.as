// Function calls: a recursive function and a small function called with arguments in a loop.
function fib(n) {
  return n < 2 ? n : fib(n - 1) + fib(n - 2);
}
function add3(a, b, c) {
  return a + b + c;
}
function work() {
  var total = fib(24);
  for (var i = 0; i < 250000; i++) total = add3(total, i, 1) % 1000003;
  return total;
}
var start = getTimer();
var result = work();
var elapsed = getTimer() - start;
trace("calls " + result);
trace(elapsed);
stop();
