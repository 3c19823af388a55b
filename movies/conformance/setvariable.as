// set(name, value): the variable a text names, also through a path and a setter.
set("plain", 1);
trace(plain);
var o = {inner: {}};
set("o.inner.value", "deep");
trace(o.inner.value);
var seen = [];
o.addProperty("watched", function () { return seen.join(","); },
              function (v) { seen.push(v); });
set("o.watched", "a");
set("o" + ".watched", "b");
trace(o.watched);
_global.shared = {};
set("shared.fromGlobal", true);
trace(_global.shared.fromGlobal);
trace(set("x", 2) == undefined);
