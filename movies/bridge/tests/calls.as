// Requests with the escapes, and replies through the bridge movie's reader.
var Echo = nxr.Extensions.Echo;
trace(Echo.echo("a,b", "say \"hi\"", "x&y", "<tag attr='v'>", 3, true));
trace(Echo.echo("Grüße ✓ [x] {y}", "C:\\dir\\file.txt"));
// Text that looks like markup or entities comes back as it was sent.
trace(Echo.echo("&lt; & &amp;amp; <b>"));
var list = Echo.raw("[\"a\",\"b\"]");
trace(typeof list + " " + list.length + " " + list[1]);
var nested = Echo.raw("[1, [\"x\"], {\"k\": true}, \"\\u00e9\\n\"]");
trace(nested.length + " " + nested[0] + " " + nested[1][0] + " " + nested[2].k + " " +
      escape(nested[3]));
var n = Echo.raw("42");
trace(typeof n + " " + n);
var b = Echo.raw("false");
trace(typeof b + " " + b);
trace(Echo.raw("plain, not JSON"));
trace("[" + Echo.raw("") + "]");
trace("[" + Echo.missing() + "]");
trace(nxr.Application.getpath());
trace(nxr.Application.getEnvVar("HOME"));
nxr.Application.title = "New \"title\" in C:\\x";
trace(nxr.Application.title);
nxr.Application.exitWithCode(3);
// Instances: "create" gives the id, which leads every call's arguments.
var browser = new nxr.Browser("http://example.invalid/");
trace(browser.id);
trace(browser.navigate("page"));
browser.url = "u";
trace(browser.url);
// A form created by script is unknown until the form declarations are asked for again.
trace(nxr.Application.createForm("second", "standard", "second.swf", 10, 20, 300, 200));
trace(nxr.Forms.second.id + " " + nxr.Forms.second.type);
trace(nxr.Forms.thisForm.id);
trace(nxr.Application.getFormNames().join(" "));
trace(nxr.Forms.nothing == undefined);
