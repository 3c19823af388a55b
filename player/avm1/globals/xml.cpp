// XMLNode and XML: a tree of element and text nodes with the DOM-like properties of the
// reference player, its parser (with its status codes) and its serialisation.
#include <algorithm>

#include "builtins.h"

namespace nxr::avm1 {

namespace {

// A node is an Object subclass, so scripts can set their own properties on it. The tree itself
// lives in C++ fields, reached through the getters on XMLNode.prototype. children is
// authoritative, and childArray only mirrors it for scripts.
class XmlNode : public Object {
 public:
  explicit XmlNode(Object* proto) : Object(proto) {}
  // Marks parent, children, attributes and childArray, so any reachable node keeps its whole tree
  // alive.
  void trace(Marker& m) override {
    Object::trace(m);
    m.mark(parent);
    for (auto* c : children) m.mark(c);
    m.mark(attributes);
    m.mark(childArray);
  }
  // Only 1 and 3 are ever made; nodeCtor maps every other type to 1.
  int type = 1;  // 1 element, 3 text
  String name;   // elements; empty for a document
  // False means no tags are written for the node and nodeName reads null.
  bool hasName = false;
  String value;  // text
  XmlNode* parent = nullptr;
  std::vector<XmlNode*> children;
  Object* attributes = nullptr;
  // The script-visible childNodes array. Its elements are rebuilt on every change to children, so
  // script edits to it are lost on the next change and never reach the tree.
  ArrayObject* childArray = nullptr;

  // Rebuilds the whole array from children. Each change to a node's children must be followed by
  // this call on that node.
  void syncChildren() {
    if (!childArray) return;
    childArray->elements.clear();
    for (auto* c : children) childArray->elements.push_back(Value(static_cast<Object*>(c)));
  }
  // Removes the node from its parent's list and array; a node without a parent is left as it is.
  void detach() {
    if (!parent) return;
    auto& sib = parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent->syncChildren();
    parent = nullptr;
  }
  // Walks up from n, and a node counts as its own ancestor, so appending a node to itself is
  // refused.
  bool isAncestorOf(XmlNode* n) const {
    for (XmlNode* p = n; p; p = p->parent) {
      if (p == this) return true;
    }
    return false;
  }
};

// dynamic_cast gives null for any object that is not an XmlNode, even one whose prototype is
// XMLNode.prototype, and the methods then return undefined.
XmlNode* node(Object* o) { return dynamic_cast<XmlNode*>(o); }

// Makes a node with its own empty attributes object and child array.
XmlNode* makeNode(Engine& e, Object* proto, int type) {
  auto* n = e.heap().make<XmlNode>(proto);
  n->type = type;
  n->attributes = e.makeObject();
  n->childArray = e.makeArray();
  return n;
}

// Existing attributes and childArray are kept, so running a constructor again on a node changes
// only its type.
void initNode(Engine& e, XmlNode* n, int type) {
  n->type = type;
  if (!n->attributes) n->attributes = e.makeObject();
  if (!n->childArray) n->childArray = e.makeArray();
}

// Decodes the five named entities and decimal or hex references; anything else is copied as it is.
// For example, "a&lt;b&#65;&x;" gives "a<bA&x;".
String unescapeText(StringView s) {
  String out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t semi = s.find(';', i);
    // A ';' more than 10 units past the '&' is not taken as the end of a reference, so the '&'
    // stays as text.
    if (semi == StringView::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    const StringView ent = s.substr(i + 1, semi - i - 1);
    char16_t c = 0;
    if (ent == u"lt")
      c = '<';
    else if (ent == u"gt")
      c = '>';
    else if (ent == u"amp")
      c = '&';
    else if (ent == u"quot")
      c = '"';
    else if (ent == u"apos")
      c = '\'';
    else if (ent.size() > 1 && ent[0] == '#') {
      uint32_t v = 0;
      const bool hex = ent[1] == 'x' || ent[1] == 'X';
      for (size_t k = hex ? 2 : 1; k < ent.size(); ++k) {
        const char16_t d = ent[k];
        const int dv = d >= '0' && d <= '9'          ? d - '0'
                       : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                       : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                     : -1;
        if (dv < 0) {
          // A bad digit, or a value above 0xFFFF, resets v to 0. Because 0 counts as no match, the
          // reference stays as text; "&#0;" and "&#x;" do the same.
          v = 0;
          break;
        }
        v = v * (hex ? 16 : 10) + uint32_t(dv);
        if (v > 0xFFFF) {
          v = 0;
          break;
        }
      }
      c = char16_t(v);
    }
    // On a match, i moves to the ';' and the loop's ++i steps past it.
    if (c) {
      out += c;
      i = semi;
    } else {
      out += s[i];
    }
  }
  return out;
}

void serialize(Activation& act, XmlNode* n, String& out, int depth) {
  // Subtrees deeper than 256 levels are left out of the output without any sign.
  if (depth > 256) return;
  Engine& e = act.engine;
  if (n->type == 3) {
    appendXmlEscaped(out, n->value);
    return;
  }
  if (n->hasName) {
    out += u"<" + n->name;
    // Attributes are written in the order enumerate gives, each converted with toString and
    // escaped. An element without children is written as <a b="1" />.
    std::vector<String> names = e.enumerate(act, n->attributes);
    for (const auto& a : names) {
      out += u" " + a + u"=\"";
      appendXmlEscaped(out, e.toString(act, e.getMember(act, n->attributes, a)));
      out += u"\"";
    }
    if (n->children.empty()) {
      out += u" />";
      return;
    }
    out += u">";
  }
  // A node without a name, such as a document, writes only its children, with no tags around them.
  for (auto* c : n->children) serialize(act, c, out, depth + 1);
  if (n->hasName) out += u"</" + n->name + u">";
}

// The prototype of the nodes the parser makes: XMLNode.prototype as it is now (scripts may
// replace it), or the built-in one.
Object* parsedNodeProto(Engine& e) {
  // Uses findOwn with false and skips properties that have getters, so no script runs here. Any
  // missing step falls back to xmlNodeProto.
  const Property* ctor = e.global->findOwn(u"XMLNode", false);
  Object* c = ctor && !ctor->getter ? ctor->value.asObject() : nullptr;
  const Property* proto = c ? c->findOwn(u"prototype", false) : nullptr;
  Object* p = proto && !proto->getter ? proto->value.asObject() : nullptr;
  return p ? p : e.xmlNodeProto;
}

// The parser; returns the status code of the reference player.
int parseInto(Engine& e, XmlNode* doc, StringView s, bool ignoreWhite, String& xmlDecl,
              String& docType) {
  // cur is the open element that new nodes join. It starts at the document, moves down on an open
  // tag and moves up on a matching close tag.
  XmlNode* cur = doc;
  size_t i = 0;
  int status = 0;
  Object* nodeProto = parsedNodeProto(e);
  auto addText = [&](String text, bool raw) {
    if (!raw) {
      // With ignoreWhite, text made only of space, tab, CR and LF is dropped. Raw CDATA text is
      // always kept and never unescaped.
      if (ignoreWhite) {
        bool blank = true;
        for (char16_t c : text) blank = blank && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
        if (blank) return;
      }
      text = unescapeText(text);
    }
    XmlNode* t = makeNode(e, nodeProto, 3);
    t->value = std::move(text);
    t->parent = cur;
    cur->children.push_back(t);
    cur->syncChildren();
  };
  while (i < s.size()) {
    if (s[i] != '<') {
      const size_t lt = s.find('<', i);
      const size_t end = lt == StringView::npos ? s.size() : lt;
      // Text runs up to the next '<' or to the end of the input.
      addText(String(s.substr(i, end - i)), false);
      i = end;
      continue;
    }
    if (s.compare(i, 4, u"<!--") == 0) {
      const size_t end = s.find(u"-->", i + 4);
      // Comments are skipped; one without "-->" stops the parse with -5.
      if (end == StringView::npos) return -5;
      i = end + 3;
    } else if (s.compare(i, 9, u"<![CDATA[") == 0) {
      const size_t end = s.find(u"]]>", i + 9);
      if (end == StringView::npos) return -2;
      addText(String(s.substr(i + 9, end - i - 9)), true);
      i = end + 3;
    } else if (s.compare(i, 2, u"<?") == 0) {
      const size_t end = s.find(u"?>", i + 2);
      if (end == StringView::npos) return -3;
      // Each "<?...?>" is appended to xmlDecl, so several are joined together, while docType keeps
      // only the last "<!...>".
      xmlDecl += String(s.substr(i, end + 2 - i));
      i = end + 2;
    } else if (s.compare(i, 2, u"<!") == 0) {
      const size_t end = s.find('>', i + 2);
      if (end == StringView::npos) return -4;
      docType = String(s.substr(i, end + 1 - i));
      i = end + 1;
    } else if (s.compare(i, 2, u"</") == 0) {
      const size_t end = s.find('>', i + 2);
      if (end == StringView::npos) return -6;
      String name(s.substr(i + 2, end - i - 2));
      // Trailing whitespace in the closing name is dropped, so "</a >" closes <a>, but a leading
      // difference does not match.
      while (!name.empty() && (name.back() == ' ' || name.back() == '\n' || name.back() == '\t' ||
                               name.back() == '\r')) {
        name.pop_back();
      }
      // A close tag at document level gives -10, and one whose name differs from the open element
      // gives -9. The nodes added so far stay in the tree.
      if (cur == doc || cur->name != name) return cur == doc ? -10 : -9;
      cur = cur->parent;
      i = end + 1;
    } else {
      size_t k = i + 1;
      auto isNameEnd = [&](char16_t c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
      };
      while (k < s.size() && !isNameEnd(s[k])) ++k;
      // The name runs to whitespace, '>' or '/'; input that ends inside it gives -6.
      if (k >= s.size()) return -6;
      XmlNode* el = makeNode(e, nodeProto, 1);
      el->name = String(s.substr(i + 1, k - i - 1));
      el->hasName = true;
      bool selfClosing = false;
      std::vector<std::pair<String, String>> attrs;
      for (;;) {
        while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == '\r' || s[k] == '\n')) ++k;
        if (k >= s.size()) return -6;
        if (s[k] == '>') {
          ++k;
          break;
        }
        // A '/' inside a tag must be followed directly by '>', otherwise -6.
        if (s[k] == '/') {
          if (k + 1 < s.size() && s[k + 1] == '>') {
            selfClosing = true;
            k += 2;
            break;
          }
          return -6;
        }
        size_t eq = k;
        while (eq < s.size() && s[eq] != '=' && !isNameEnd(s[eq])) ++eq;
        String attr(s.substr(k, eq - k));
        while (eq < s.size() && (s[eq] == ' ' || s[eq] == '\t' || s[eq] == '\r' || s[eq] == '\n'))
          ++eq;
        if (eq >= s.size() || s[eq] != '=') return -6;
        ++eq;
        while (eq < s.size() && (s[eq] == ' ' || s[eq] == '\t' || s[eq] == '\r' || s[eq] == '\n'))
          ++eq;
        if (eq >= s.size() || (s[eq] != '"' && s[eq] != '\'')) return -6;
        const char16_t q = s[eq];
        const size_t close = s.find(q, eq + 1);
        if (close == StringView::npos) return -8;
        // The first of repeated attributes wins.
        bool seen = false;
        for (auto& [an, av] : attrs) seen = seen || an == attr;
        if (!seen) attrs.emplace_back(attr, unescapeText(s.substr(eq + 1, close - eq - 1)));
        k = close + 1;
      }
      // Defined last to first, so that they enumerate in document order.
      for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
        el->attributes->defineOwn(it->first, Value(it->second));
      }
      el->parent = cur;
      cur->children.push_back(el);
      cur->syncChildren();
      // A self-closing element is added but not entered, so later nodes go to its parent.
      if (!selfClosing) cur = el;
      i = k;
    }
  }
  // Elements still open at the end give -9; for example, "<a><b></b>" ends with cur at a.
  if (cur != doc) status = -9;
  return status;
}

// ---- XMLNode ----

Value nodeCtor(Activation& act, Object* self, std::span<const Value> args) {
  auto* n = node(self);
  if (!n) return Value();
  // 3 makes a text node; any other number, NaN included, makes an element.
  const int type = int(act.engine.toNumber(act, arg(args, 0)));
  initNode(act.engine, n, type == 3 ? 3 : 1);
  const String text = args.size() > 1 ? act.engine.toString(act, args[1]) : String();
  if (n->type == 3) {
    n->value = text;
  } else if (args.size() > 1 && !args[1].isNullish()) {
    n->name = text;
    n->hasName = true;
  }
  return Value(self);
}

// A missing relative reads as null, while a this that is not a node gives undefined.
Value childOrNull(XmlNode* n) { return n ? Value(static_cast<Object*>(n)) : Value::null(); }

Value getNodeType(Activation&, Object* self, std::span<const Value>) {
  auto* n = node(self);
  return n ? Value(double(n->type)) : Value();
}
Value getNodeName(Activation&, Object* self, std::span<const Value>) {
  auto* n = node(self);
  if (!n) return Value();
  // Text nodes and nodes without a name give null.
  return n->type == 1 && n->hasName ? Value(n->name) : Value::null();
}
Value setNodeName(Activation& act, Object* self, std::span<const Value> args) {
  if (auto* n = node(self); n && n->type == 1) {
    n->name = act.engine.toString(act, arg(args, 0));
    // Assigning null or undefined clears hasName, so the node serialises without tags, although
    // name still takes the converted text.
    n->hasName = !arg(args, 0).isNullish();
  }
  return Value();
}
Value getNodeValue(Activation&, Object* self, std::span<const Value>) {
  auto* n = node(self);
  if (!n) return Value();
  return n->type == 3 ? Value(n->value) : Value::null();
}
Value setNodeValue(Activation& act, Object* self, std::span<const Value> args) {
  // Only text nodes take a value; elements ignore the assignment and read their value as null.
  if (auto* n = node(self); n && n->type == 3) n->value = act.engine.toString(act, arg(args, 0));
  return Value();
}
Value getFirstChild(Activation&, Object* self, std::span<const Value>) {
  auto* n = node(self);
  if (!n) return Value();
  return childOrNull(n->children.empty() ? nullptr : n->children.front());
}
Value getLastChild(Activation&, Object* self, std::span<const Value>) {
  auto* n = node(self);
  if (!n) return Value();
  return childOrNull(n->children.empty() ? nullptr : n->children.back());
}
// Finds n in its parent's list by a linear scan, then steps by step; a step outside the list gives
// null.
XmlNode* sibling(XmlNode* n, int step) {
  if (!n || !n->parent) return nullptr;
  auto& sib = n->parent->children;
  for (size_t i = 0; i < sib.size(); ++i) {
    if (sib[i] == n) {
      const long j = long(i) + step;
      return j >= 0 && size_t(j) < sib.size() ? sib[size_t(j)] : nullptr;
    }
  }
  return nullptr;
}
Value getNextSibling(Activation&, Object* self, std::span<const Value>) {
  auto* n = node(self);
  return n ? childOrNull(sibling(n, 1)) : Value();
}
Value getPreviousSibling(Activation&, Object* self, std::span<const Value>) {
  auto* n = node(self);
  return n ? childOrNull(sibling(n, -1)) : Value();
}
Value getParentNode(Activation&, Object* self, std::span<const Value>) {
  auto* n = node(self);
  return n ? childOrNull(n->parent) : Value();
}
Value getChildNodes(Activation&, Object* self, std::span<const Value>) {
  auto* n = node(self);
  return n ? Value(static_cast<Object*>(n->childArray)) : Value();
}
Value getAttributes(Activation&, Object* self, std::span<const Value>) {
  auto* n = node(self);
  return n ? Value(n->attributes) : Value();
}
Value setAttributes(Activation&, Object* self, std::span<const Value> args) {
  // attributes can be replaced by any object; values that are not objects are ignored.
  if (auto* n = node(self); n && arg(args, 0).asObject()) n->attributes = arg(args, 0).asObject();
  return Value();
}

Value appendChild(Activation&, Object* self, std::span<const Value> args) {
  auto* n = node(self);
  auto* c = node(arg(args, 0).asObject());
  // Refused when c is n or an ancestor of n, since the move would make a cycle.
  if (!n || !c || c->isAncestorOf(n)) return Value();
  // Detaching first means a node moved within its own parent is not listed twice.
  c->detach();
  c->parent = n;
  n->children.push_back(c);
  n->syncChildren();
  return Value();
}

Value insertBefore(Activation&, Object* self, std::span<const Value> args) {
  auto* n = node(self);
  auto* c = node(arg(args, 0).asObject());
  auto* before = node(arg(args, 1).asObject());
  // before must be a current child of n, and c may not be before itself.
  if (!n || !c || !before || before->parent != n || c->isAncestorOf(n) || c == before) {
    return Value();
  }
  c->detach();
  // The position of before is looked up after detach, because detach may remove c from this same
  // list and shift it.
  auto it = std::find(n->children.begin(), n->children.end(), before);
  c->parent = n;
  n->children.insert(it, c);
  n->syncChildren();
  return Value();
}

Value removeNode(Activation&, Object* self, std::span<const Value>) {
  if (auto* n = node(self)) n->detach();
  return Value();
}

XmlNode* clone(Engine& e, XmlNode* n, bool deep, int depth) {
  // The copy keeps the source's prototype. Attributes are copied one by one with their flags into
  // a fresh object, so an object value is shared, not copied.
  XmlNode* c = makeNode(e, n->proto() ? n->proto() : e.xmlNodeProto, n->type);
  c->name = n->name;
  c->hasName = n->hasName;
  c->value = n->value;
  n->attributes->forEachOwn(
      [&](Property& p) { c->attributes->defineOwn(p.name, p.value, p.flags); });
  // A shallow clone has no children. A deep clone stops at depth 256, where nodes are made without
  // children.
  if (deep && depth < 256) {
    for (auto* child : n->children) {
      XmlNode* cc = clone(e, child, true, depth + 1);
      cc->parent = c;
      c->children.push_back(cc);
    }
    c->syncChildren();
  }
  return c;
}

Value cloneNode(Activation& act, Object* self, std::span<const Value> args) {
  auto* n = node(self);
  if (!n) return Value();
  // A true argument gives a deep copy; either way the copy has no parent.
  return Value(static_cast<Object*>(clone(act.engine, n, act.engine.toBool(act, arg(args, 0)), 0)));
}

Value hasChildNodes(Activation&, Object* self, std::span<const Value>) {
  auto* n = node(self);
  return n ? Value(!n->children.empty()) : Value();
}

Value nodeToString(Activation& act, Object* self, std::span<const Value>) {
  auto* n = node(self);
  if (!n) return Value(u"[object Object]");
  String out;
  // Only a parentless element without a name (a document) gets xmlDecl and docTypeDecl in front,
  // and only when they are strings.
  if (!n->parent && !n->hasName && n->type == 1) {
    Value decl = act.engine.getMember(act, n, u"xmlDecl");
    if (decl.isString()) out += decl.asString();
    Value doc = act.engine.getMember(act, n, u"docTypeDecl");
    if (doc.isString()) out += doc.asString();
  }
  serialize(act, n, out, 0);
  return Value(out);
}

// ---- XML ----

Value xmlParse(Activation& act, Object* self, std::span<const Value> args) {
  auto* n = node(self);
  if (!n) return Value();
  Engine& e = act.engine;
  // Old children are cut loose before parsing, so parseXML replaces the whole content; the old
  // nodes keep their own subtrees.
  for (auto* c : n->children) c->parent = nullptr;
  n->children.clear();
  n->syncChildren();
  const String text = e.toString(act, arg(args, 0));
  String decl, doc;
  // Read with getMember, so a value set on the instance or on XML.prototype applies.
  const bool ignoreWhite = e.toBool(act, e.getMember(act, self, u"ignoreWhite"));
  const int status = parseInto(e, n, text, ignoreWhite, decl, doc);
  // status, xmlDecl and docTypeDecl are set even when parsing fails, and an empty declaration
  // becomes undefined.
  e.setMember(act, self, u"status", Value(double(status)));
  e.setMember(act, self, u"xmlDecl", decl.empty() ? Value() : Value(decl));
  e.setMember(act, self, u"docTypeDecl", doc.empty() ? Value() : Value(doc));
  return Value();
}

Value xmlCtor(Activation& act, Object* self, std::span<const Value> args) {
  auto* n = node(self);
  if (!n) return Value();
  initNode(act.engine, n, 1);
  // Any first argument other than undefined is parsed, so new XML() gives an empty document.
  if (!args.empty() && !args[0].isUndefined()) xmlParse(act, self, args);
  return Value(self);
}

// createElement and createTextNode use the built-in xmlNodeProto and make a node with no parent
// until it is appended.
Value createElement(Activation& act, Object*, std::span<const Value> args) {
  XmlNode* n = makeNode(act.engine, act.engine.xmlNodeProto, 1);
  n->name = act.engine.toString(act, arg(args, 0));
  n->hasName = true;
  return Value(static_cast<Object*>(n));
}

Value createTextNode(Activation& act, Object*, std::span<const Value> args) {
  XmlNode* n = makeNode(act.engine, act.engine.xmlNodeProto, 3);
  n->value = act.engine.toString(act, arg(args, 0));
  return Value(static_cast<Object*>(n));
}

// `new XMLNode(...)` and `new XML(...)` need node objects: the constructors make them.
Value makeNodeObject(Activation& act, Object* self, std::span<const Value> args, bool document) {
  Engine& e = act.engine;
  // The node takes self's prototype; when self has none, it gets the built-in XML or XMLNode
  // prototype.
  XmlNode* n = e.heap().make<XmlNode>(self ? self->proto() : e.xmlNodeProto);
  if (!self || !self->hasProto()) n->setProto(Value(document ? e.xmlProto : e.xmlNodeProto));
  if (self) {
    // Own properties already set on self are copied, because the returned node takes self's place
    // as the constructed object.
    self->forEachOwn([&](Property& p) { n->defineOwn(p.name, p.value, p.flags); });
  }
  return document ? xmlCtor(act, n, args) : nodeCtor(act, n, args);
}

Value nodeConstruct(Activation& act, Object* self, std::span<const Value> args) {
  return makeNodeObject(act, self, args, false);
}
Value xmlConstruct(Activation& act, Object* self, std::span<const Value> args) {
  return makeNodeObject(act, self, args, true);
}

// Defines a hidden, undeletable accessor with a native getter, and a setter only when set is
// given.
void getterOn(Engine& e, Object* p, StringView name, NativeFunction get, NativeFunction set) {
  Property& prop = p->defineOwn(name, Value(), attr::DontEnum | attr::DontDelete);
  prop.getter = e.makeNative(get);
  if (set) prop.setter = e.makeNative(set);
}

}  // namespace

void installXml(Engine& e) {
  Object* np = e.makeObject();
  e.xmlNodeProto = np;
  // Calling XMLNode as a function runs nodeCtor, which returns undefined unless `this` is already
  // a node.
  defineClass(e, u"XMLNode", nodeCtor, nodeConstruct, np);
  getterOn(e, np, u"nodeType", getNodeType, nullptr);
  getterOn(e, np, u"nodeName", getNodeName, setNodeName);
  getterOn(e, np, u"nodeValue", getNodeValue, setNodeValue);
  getterOn(e, np, u"firstChild", getFirstChild, nullptr);
  getterOn(e, np, u"lastChild", getLastChild, nullptr);
  getterOn(e, np, u"nextSibling", getNextSibling, nullptr);
  getterOn(e, np, u"previousSibling", getPreviousSibling, nullptr);
  getterOn(e, np, u"parentNode", getParentNode, nullptr);
  getterOn(e, np, u"childNodes", getChildNodes, nullptr);
  getterOn(e, np, u"attributes", getAttributes, setAttributes);
  e.defineMethod(np, u"appendChild", appendChild);
  e.defineMethod(np, u"insertBefore", insertBefore);
  e.defineMethod(np, u"removeNode", removeNode);
  e.defineMethod(np, u"cloneNode", cloneNode);
  e.defineMethod(np, u"hasChildNodes", hasChildNodes);
  e.defineMethod(np, u"toString", nodeToString);

  // XML.prototype inherits from XMLNode.prototype, so documents have every node accessor and
  // method.
  Object* xp = e.heap().make<Object>(np);
  e.xmlProto = xp;
  defineClass(e, u"XML", xmlCtor, xmlConstruct, xp);
  e.defineMethod(xp, u"parseXML", xmlParse);
  e.defineMethod(xp, u"createElement", createElement);
  e.defineMethod(xp, u"createTextNode", createTextNode);
  // These defaults live on XML.prototype; assignments on an instance, including the status that
  // parseXML sets, shadow them.
  xp->defineOwn(u"ignoreWhite", Value(false), attr::DontEnum);
  xp->defineOwn(u"contentType", Value(u"application/x-www-form-urlencoded"), attr::DontEnum);
  xp->defineOwn(u"loaded", Value(), attr::DontEnum);
  xp->defineOwn(u"status", Value(0.0), attr::DontEnum);
}

}  // namespace nxr::avm1
