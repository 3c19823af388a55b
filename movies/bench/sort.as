// Array sort: numbers with a comparison function, numerically, and as text.
function work() {
  var seed = 12345;
  var a = [];
  for (var i = 0; i < 40000; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    a.push(seed % 100000);
  }
  var b = a.slice(0);
  var c = a.slice(0);
  a.sort(function (x, y) { return x - y; });
  b.sort(Array.NUMERIC);
  c.sort();
  var check = 0;
  for (var k = 0; k < a.length; k += 1000) check = (check + a[k] + b[k] + Number(c[k])) % 1000003;
  return check;
}
var start = getTimer();
var result = work();
var elapsed = getTimer() - start;
trace("sort " + result);
trace(elapsed);
stop();
