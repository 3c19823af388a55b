// The bridge movie: the script side of the "nxr" namespace for movies of SWF version 8 and older.
// It runs first in a form, asks the runtime whether ExternalInterface works, builds the "nxr"
// objects from the class and form declarations, then loads the form's own movie into level 0.
// Everything it builds lives in _global.nxr, so it outlives the timeline it was made on.
#version 8
#size 100 100
#rate 24

// Everything is made inside one function: its closures keep the bridge's values after the form's
// movie has replaced this timeline.
startBridge();
stop();

function startBridge() {
  // The form index as six digits; the runtime writes it over the marker in a copy of this movie.
  var formIdText = "!}id}!";

  var kBrix = "<{brix}>";
  var kClassEnd = "<{!z!!}>";
  var kProperties = "<{!!z!!}>";
  var kPropertyEnd = "<{!z!}>";
  var kValue = "<{z}>";
  var kCallSeparator = "!}}v{}!";

  var EI = flash.external.ExternalInterface;
  var nxr = {};
  _global.nxr = nxr;

  // Hides the bridge's own members from for-in loops of the movie.
  function hide(o, names) {
    ASSetPropFlags(o, names, 1, 0);
  }

  function replaceText(text, from, to) {
    return text.split(from).join(to);
  }

  // One argument as the runtime reads it: "," "@co@", double quote "@dq@", "&" "@amp@", in this
  // order, inside double quotes.
  function encodeArgument(value) {
    var text = String(value);
    text = replaceText(text, ",", "@co@");
    text = replaceText(text, "\"", "@dq@");
    text = replaceText(text, "&", "@amp@");
    return "\"" + text + "\"";
  }

  // The parameters of one request: "<{brix}>" and the encoded arguments, or nothing.
  function encodeParameters(args) {
    if (args.length == 0) return "";
    var parts = [];
    for (var i = 0; i < args.length; ++i) parts.push(encodeArgument(args[i]));
    return kBrix + parts.join(",");
  }

  // The reader of module replies: JSON values, with "@q@" inside strings standing for a double
  // quote. A reply that is not one whole JSON value is plain text and is returned as it is.
  function readReply(text) {
    if (text == undefined || text == null) return "";
    text = String(text);
    // The shapes module results mostly have, read in a few steps: a quoted text and a list of
    // quoted texts without escapes, and the bare words true and false.
    var last = text.length - 1;
    var first = text.charAt(0);
    if (first == "\"") {
      if (last > 0 && text.indexOf("\"", 1) == last && text.indexOf("\\") < 0) {
        return replaceText(text.substring(1, last), "@q@", "\"");
      }
    } else if (first == "[") {
      if (last > 2 && text.charAt(1) == "\"" && text.charAt(last - 1) == "\"" &&
          text.charAt(last) == "]" && text.indexOf("\\") < 0) {
        var items = text.substring(2, last - 1).split("\",\"");
        var plain = true;
        for (var i = 0; plain && i < items.length; ++i) {
          if (items[i].indexOf("\"") >= 0) plain = false;
          else items[i] = replaceText(items[i], "@q@", "\"");
        }
        if (plain) return items;
      }
    } else if (text == "true") {
      return true;
    } else if (text == "false") {
      return false;
    }
    var state = {text: text, at: 0, failed: false};
    skipSpace(state);
    if (state.at >= text.length) return text;
    var value = readValue(state);
    skipSpace(state);
    if (state.failed || state.at != text.length) return text;
    return value;
  }

  function skipSpace(s) {
    while (s.at < s.text.length) {
      var c = s.text.charAt(s.at);
      if (c != " " && c != "\t" && c != "\r" && c != "\n") break;
      ++s.at;
    }
  }

  function readValue(s) {
    var c = s.text.charAt(s.at);
    if (c == "\"") return readString(s);
    if (c == "[") return readArray(s);
    if (c == "{") return readObject(s);
    if (c == "-" || (c >= "0" && c <= "9")) return readNumber(s);
    var words = ["true", "false", "null"];
    var values = [true, false, null];
    for (var i = 0; i < words.length; ++i) {
      if (s.text.substr(s.at, words[i].length) == words[i]) {
        s.at += words[i].length;
        return values[i];
      }
    }
    s.failed = true;
    return undefined;
  }

  function readNumber(s) {
    var start = s.at;
    if (s.text.charAt(s.at) == "-") ++s.at;
    var digits = 0;
    while (s.at < s.text.length) {
      var c = s.text.charAt(s.at);
      if ((c >= "0" && c <= "9") || c == "." || c == "e" || c == "E" ||
          ((c == "+" || c == "-") && digits > 0)) {
        ++s.at;
        ++digits;
      } else {
        break;
      }
    }
    var n = Number(s.text.substring(start, s.at));
    if (digits == 0 || isNaN(n)) s.failed = true;
    return n;
  }

  // Plain runs between escapes are taken whole, so that long texts cost few steps.
  var stringEscapes = {b: "\b", f: "\f", n: "\n", r: "\r", t: "\t"};
  function readString(s) {
    var text = s.text;
    var at = s.at + 1;
    var out = "";
    while (true) {
      var quote = text.indexOf("\"", at);
      if (quote < 0) break;
      var slash = text.indexOf("\\", at);
      if (slash < 0 || slash > quote) {
        s.at = quote + 1;
        return replaceText(out + text.substring(at, quote), "@q@", "\"");
      }
      out += text.substring(at, slash);
      var e = text.charAt(slash + 1);
      at = slash + 2;
      if (e == "u") {
        var code = parseInt(text.substr(at, 4), 16);
        if (isNaN(code)) break;
        out += String.fromCharCode(code);
        at += 4;
      } else if (stringEscapes[e] != undefined) {
        out += stringEscapes[e];
      } else {
        out += e;
      }
    }
    s.at = text.length;
    s.failed = true;
    return out;
  }

  function readArray(s) {
    ++s.at;
    var list = [];
    skipSpace(s);
    if (s.text.charAt(s.at) == "]") {
      ++s.at;
      return list;
    }
    while (!s.failed && s.at < s.text.length) {
      skipSpace(s);
      list.push(readValue(s));
      skipSpace(s);
      var c = s.text.charAt(s.at++);
      if (c == "]") return list;
      if (c != ",") break;
    }
    s.failed = true;
    return list;
  }

  function readObject(s) {
    ++s.at;
    var o = {};
    skipSpace(s);
    if (s.text.charAt(s.at) == "}") {
      ++s.at;
      return o;
    }
    while (!s.failed && s.at < s.text.length) {
      skipSpace(s);
      if (s.text.charAt(s.at) != "\"") break;
      var key = readString(s);
      skipSpace(s);
      if (s.text.charAt(s.at++) != ":") break;
      skipSpace(s);
      o[key] = readValue(s);
      skipSpace(s);
      var c = s.text.charAt(s.at++);
      if (c == "}") return o;
      if (c != ",") break;
    }
    s.failed = true;
    return o;
  }

  // One method call of a module: the command, the form id and the encoded arguments; the reply
  // through the reader.
  function callModule(path, method, args) {
    return readReply(EI.call("nxr." + path + "." + method, formIdText, encodeParameters(args)));
  }

  // A handshake command: the reply is plain text.
  function handshake(command) {
    return EI.call(command, formIdText, kBrix + "\"\"");
  }

  // Event listeners of one script object, by event type.
  function addEventListener(type, listener) {
    var list = this.__listeners[type];
    if (list == undefined) list = this.__listeners[type] = [];
    for (var i = 0; i < list.length; ++i) {
      if (list[i] == listener) return;
    }
    list.push(listener);
  }

  function removeEventListener(type, listener) {
    var list = this.__listeners[type];
    for (var i = 0; list != undefined && i < list.length; ++i) {
      if (list[i] == listener) {
        list.splice(i, 1);
        return;
      }
    }
  }

  // Calls each listener of the event's type: a function with the event, or an object's method of
  // the type's name (else its handleEvent).
  function dispatchEvent(event) {
    if (event.target == undefined) event.target = this;
    var list = this.__listeners[event.type];
    if (list == undefined) return;
    list = list.slice();
    for (var i = 0; i < list.length; ++i) {
      var listener = list[i];
      if (typeof listener == "function") {
        listener.call(this, event);
      } else if (typeof listener[event.type] == "function") {
        listener[event.type](event);
      } else if (typeof listener.handleEvent == "function") {
        listener.handleEvent(event);
      }
    }
  }

  // The members every script object has. A member it does not have is a method of its module.
  function makeScriptObject(o, path, methods) {
    o.__path = path;
    o.__isClass = typeof o == "function";
    o.__children = {};
    o.__listeners = {};
    o.addEventListener = addEventListener;
    o.removeEventListener = removeEventListener;
    o.dispatchEvent = dispatchEvent;
    if (methods) o.__resolve = resolveMethod;
    hide(o, ["__path", "__isClass", "__children", "__listeners", "addEventListener",
             "removeEventListener", "dispatchEvent", "__resolve"]);
    return o;
  }

  function resolveMethod(name) {
    var path = this.__path;
    return function () {
      return callModule(path, name, arguments);
    };
  }

  // The object at a class path, made with its parents where missing. A constructor takes the place
  // of a plain object already made for the path, keeping its children.
  function objectAt(path, isClass) {
    var names = path.split(".");
    var parent = nxr;
    for (var i = 0; i < names.length; ++i) {
      var name = names[i];
      var childPath = names.slice(0, i + 1).join(".");
      var child = parent.__children[name];
      var wantClass = isClass && i == names.length - 1;
      if (child == undefined || (wantClass && !child.__isClass)) {
        var made = makeScriptObject(wantClass ? makeConstructor(childPath) : {}, childPath, true);
        if (child != undefined) {
          for (var k in child.__children) {
            made[k] = made.__children[k] = child.__children[k];
          }
        }
        child = made;
        parent[name] = parent.__children[name] = child;
      }
      parent = child;
    }
    return parent;
  }

  // Property declarations of one class block: {name, type, access, value}.
  function readProperties(text) {
    var list = [];
    var entries = text.split(kPropertyEnd);
    for (var i = 0; i < entries.length; ++i) {
      if (entries[i] == "") continue;
      var parts = entries[i].split(kValue);
      if (parts[0] == "") continue;
      list.push({name: parts[0], type: parts[1], access: parts[2], value: parts[3]});
    }
    return list;
  }

  // A constant's declared value, converted by its type.
  function constantValue(type, value) {
    if (value == undefined) return undefined;
    if (type == "integer" || type == "number") return Number(value);
    if (type == "boolean") return value == "true";
    if (type == "array") return readReply(value);
    return replaceText(value, "\\\\", "\\");
  }

  // Defines a declared property on o. idOf gives the leading instance arguments of its calls.
  function defineProperty(o, path, property, access, idOf) {
    var name = property.name;
    var store = "__value_" + name;
    var getter = null;
    var setter = null;
    if (access == "ppsv") {
      o[name] = constantValue(property.type, property.value);
      return;
    }
    if (access == "get" || access == "getset") {
      getter = function () {
        return callModule(path, "get" + name, idOf(this));
      };
    } else {
      getter = function () {
        return this[store];
      };
    }
    if (access == "set" || access == "getset") {
      setter = function (value) {
        this[store] = callModule(path, "set" + name, idOf(this).concat([value]));
      };
    }
    // A value read before any set is undefined, not a method of the module.
    if (!o.hasOwnProperty(store)) o[store] = undefined;
    o.addProperty(name, getter, setter);
    hide(o, [store]);
  }

  // The arguments from index from on, as an array.
  function listOf(args, from) {
    var list = [];
    for (var i = from; i < args.length; ++i) list.push(args[i]);
    return list;
  }

  function noInstance() {
    return [];
  }

  function instanceId(o) {
    return [o.id];
  }

  // The constructor of a class marked "@". Forms instances take their id from the first argument;
  // every other class asks its module's "create" for the instance id.
  function makeConstructor(path) {
    var ctor = function () {
      var self = this;
      var properties = ctor.__class.properties;
      var given = 0;
      self.id = -1;
      for (var i = 0; i < properties.length; ++i) {
        var p = properties[i];
        var access = p.access;
        if (access.charAt(0) == "@") {
          access = access.substr(1);
          if (p.name == "id") {
            self.id = arguments[given++];
            continue;
          }
          if (given < arguments.length) self["__value_" + p.name] = arguments[given];
          ++given;
        }
        if (p.name == "id") continue;
        defineProperty(self, path, p, access, instanceId);
      }
      if (path != "Forms") {
        var id = parseInt(String(callModule(path, "create", [-1].concat(listOf(arguments, 0)))), 10);
        self.id = isNaN(id) ? -1 : id;
      }
      self.__listeners = {};
      self.addEventListener = addEventListener;
      self.removeEventListener = removeEventListener;
      self.dispatchEvent = dispatchEvent;
      self.__resolve = function (name) {
        return function () {
          return callModule(path, name, [self.id].concat(listOf(arguments, 0)));
        };
      };
      hide(self, ["__listeners", "addEventListener", "removeEventListener", "dispatchEvent",
                  "__resolve"]);
      // Events that name an instance id reach the instance made last with that id.
      if (self.id > -1 || path == "Forms") ctor.__instances[String(self.id)] = self;
    };
    ctor.__class = {properties: []};
    ctor.__instances = {};
    hide(ctor, ["__class", "__instances"]);
    return ctor;
  }

  // Builds the objects of the class declarations.
  function buildClasses(text) {
    var blocks = text.split(kClassEnd);
    for (var i = 0; i < blocks.length; ++i) {
      if (blocks[i] == "") continue;
      var parts = blocks[i].split(kProperties);
      var path = parts[0];
      var isClass = path.charAt(0) == "@";
      if (isClass) path = path.substr(1);
      var o = objectAt(path, isClass);
      var properties = readProperties(parts.length > 1 ? parts[1] : "");
      if (isClass) {
        o.__class.properties = properties;
      } else {
        for (var j = 0; j < properties.length; ++j) {
          defineProperty(o, path, properties[j], properties[j].access, noInstance);
        }
      }
    }
  }

  // Rebuilds the members of nxr.Forms from the form declarations.
  function buildForms(text) {
    var forms = nxr.Forms;
    var known = forms.__forms;
    for (var name in known) delete forms[name];
    delete forms.thisForm;
    known = forms.__forms = {};
    var blocks = String(text).split(kClassEnd);
    for (var i = 0; i < blocks.length; ++i) {
      if (blocks[i] == "") continue;
      var parts = blocks[i].split(kPropertyEnd);
      var form = new forms(parts[0], parts[1]);
      forms[parts[0]] = known[parts[0]] = form;
      if (parts[2] == "thisForm") forms.thisForm = known.thisForm = form;
    }
    hide(forms, ["__forms"]);
  }

  // A member of nxr.Forms that is not known: ask for the forms again.
  function resolveForm(name) {
    buildForms(handshake("nxr.initforms"));
    return this.__forms[name];
  }

  // The object of an event: "nxr." followed by the object name.
  function eventTarget(name) {
    var o = nxr;
    var names = String(name).split(".");
    for (var i = 0; i < names.length && o != undefined; ++i) o = o.__children[names[i]];
    return o;
  }

  // "nxr.__dispatchEvent": event name, object name, instance id, parameters.
  nxr.__dispatchEvent = function (type, objectName, instance, parameters) {
    var target = eventTarget(objectName);
    if (target == undefined) return;
    if (instance != undefined && instance != "" && target.__isClass) {
      target = target.__instances[String(instance)];
      if (target == undefined) return;
    }
    var event = {type: type, target: target};
    var pairs = parameters == undefined ? [] : String(parameters).split(kPropertyEnd);
    for (var i = 0; i < pairs.length; ++i) {
      if (pairs[i] == "") continue;
      var at = pairs[i].indexOf(kValue);
      if (at < 0) continue;
      var value = pairs[i].substr(at + kValue.length);
      event[pairs[i].substr(0, at)] = value.charAt(0) == "[" ? readReply(value) : value;
    }
    target.dispatchEvent(event);
  };

  // The value at a dotted path below base, or undefined.
  function valueAt(base, path) {
    var names = path.split(".");
    var o = base;
    var owner = null;
    for (var i = 0; i < names.length; ++i) {
      // Strict tests: _global has no prototype, so it equals undefined under ==.
      if (o === undefined || o === null) return null;
      owner = o;
      o = o[names[i]];
    }
    return {owner: owner, value: o};
  }

  // "nxr.__callFunction": the runtime sets it to a function name and arguments separated by
  // "!}}v{}!"; the function is looked up on the root timeline, else among the globals.
  var lastCall = "";
  function getCall() {
    return lastCall;
  }
  function setCall(value) {
    lastCall = value;
    var pieces = String(value).split(kCallSeparator);
    var name = pieces.shift();
    var found = valueAt(_level0, name);
    if (found == null || typeof found.value != "function") found = valueAt(_global, name);
    if (found == null || typeof found.value != "function") return;
    found.value.apply(found.owner, pieces);
  }
  nxr.addProperty("__callFunction", getCall, setCall);
  // Calls on nxr itself are not module calls: it has no method resolver.
  makeScriptObject(nxr, "", false);
  hide(nxr, ["__dispatchEvent", "__callFunction"]);

  // The handshake; the form's movie is loaded in any case, so that it plays even without the
  // runtime's answers.
  var reply = EI.available ? EI.call("nxr.hasEI", "null") : undefined;
  if (reply != undefined && reply != null && String(reply) != "undefined" &&
      String(reply) != "null") {
    buildClasses(String(handshake("nxr.initialise")));
    if (nxr.Forms != undefined && nxr.Forms.__isClass) {
      nxr.Forms.__forms = {};
      nxr.Forms.__resolve = resolveForm;
      buildForms(handshake("nxr.initforms"));
    }
  }
  // The dat file lies beside this movie; a relative URL would be read against the container's
  // base instead, so it is made from this movie's own URL.
  var url = String(_url);
  var folder = url.substring(0, Math.max(url.lastIndexOf("/"), url.lastIndexOf("\\")) + 1);
  loadMovieNum(folder + "~swd" + (parseInt(formIdText, 10) + 1) + ".dat", 0);
}
