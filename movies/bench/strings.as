// String building: concatenation in a loop, numbers to text, and joining parts.
function work() {
  var s = "";
  for (var i = 0; i < 60000; i++) {
    s += i + ",";
  }
  var parts = [];
  for (var j = 0; j < 60000; j++) {
    parts.push("item" + j + ":" + (j * 7));
  }
  var joined = parts.join(";");
  var words = "";
  for (var k = 0; k < 30000; k++) {
    words = words + String.fromCharCode(97 + k % 26);
    if (words.length > 100) words = words.substr(50);
  }
  return s.length + joined.length + words.length;
}
var start = getTimer();
var result = work();
var elapsed = getTimer() - start;
trace("strings " + result);
trace(elapsed);
stop();
