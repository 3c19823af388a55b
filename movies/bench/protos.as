// Property access through prototypes: methods and fields found two and three links up a chain.
function Shape(x, y) {
  this.x = x;
  this.y = y;
}
Shape.prototype.scale = 2;
Shape.prototype.area = function () { return 0; };
Shape.prototype.moveBy = function (dx) { this.x += dx; };
function Rect(x, y, w, h) {
  this.x = x;
  this.y = y;
  this.w = w;
  this.h = h;
}
Rect.prototype = new Shape(0, 0);
Rect.prototype.area = function () { return this.w * this.h * this.scale; };
function Square(x, y, s) {
  this.x = x;
  this.y = y;
  this.w = s;
  this.h = s;
}
Square.prototype = new Rect(0, 0, 0, 0);
Square.prototype.kind = "square";
function work() {
  var shapes = [new Shape(1, 2), new Rect(1, 2, 3, 4), new Square(0, 0, 5)];
  var total = 0;
  for (var i = 0; i < 200000; i++) {
    var s = shapes[i % 3];
    total = (total + s.area() + s.scale + s.x) % 1000003;
    s.moveBy(1);
    if (s.kind == "square") total += 1;
  }
  return total;
}
var start = getTimer();
var result = work();
var elapsed = getTimer() - start;
trace("protos " + result);
trace(elapsed);
stop();
