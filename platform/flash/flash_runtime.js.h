/*
 * Holds the script that builds the movie's global environment, as one string run with the global
 * object as `this`. It leans on host functions that must exist by the time they are called: __box,
 * __translate, __stage, __external, __time and __log. In return it leaves hooks on the global
 * object: __dispatch to deliver events to listeners on root, __findClass to look up constructors,
 * and root as the top of the display tree. Each display class carries a __kind number on its
 * prototype, from 0 for the plain object to 4 for Bitmap, that tells the kinds apart.
 */
#pragma once
// The script side of the player, run in every movie before its own
// program: packages and classes, display objects, the stage, integer
// boxes and the ExternalInterface.
namespace FlashKit {
// Order matters inside: ns and defineClass come before the class registrations, which call
// defineClass as a bare global. Registering flash.display.Sprite creates the objects flash and
// flash.display if absent, then stores the constructor there; lookups also accept
// flash.display::Sprite, and names starting with Vector.< give Array. addChild detaches a child
// from its old parent first, so it has one parent at a time. Setting text translates once and
// keeps both the raw and shown strings. __dispatch accepts only the three listed event types and
// walks a copy, so listeners may remove themselves meanwhile. The text must not contain the raw
// string's closing delimiter.
inline const char* const kRuntimeSource = R"JS(
(function (G) {
  'use strict';
  function ns(path, create) {
    var o = G, parts = path.split('.');
    for (var i = 0; i < parts.length; ++i) {
      var p = parts[i];
      if (o[p] === undefined || o[p] === null) {
        if (!create) return undefined;
        o[p] = {};
      }
      o = o[p];
    }
    return o;
  }
  G.__ns = ns;

  // Integers stay integers across the engine boundary: scripts box them.
  function Int(v) { return __box(0, v); }
  Int.prototype.valueOf = function () { return this.value; };
  Int.prototype.toString = function () { return String(this.value); };
  function UInt(v) { return __box(1, v); }
  UInt.prototype.valueOf = function () { return this.value; };
  UInt.prototype.toString = function () { return String(this.value); };
  G.Int = Int;
  G.UInt = UInt;

  var classes = {};
  G.defineClass = function (name, ctor) {
    classes[name] = ctor;
    var i = name.lastIndexOf('.');
    var pkg = i < 0 ? G : ns(name.substring(0, i), true);
    pkg[name.substring(i + 1)] = ctor;
    return ctor;
  };
  G.__findClass = function (name) {
    name = String(name);
    if (name.indexOf('Vector.<') === 0) return Array;
    var c = classes[name.replace('::', '.')];
    if (c === undefined) c = ns(name.replace('::', '.'), false);
    return typeof c === 'function' ? c : undefined;
  };
  ns('flash.utils', true).getDefinitionByName = function (name) {
    var c = G.__findClass(name);
    if (c === undefined) throw new ReferenceError('no class named ' + name);
    return c;
  };

  function DisplayObject() {
    this.x = 0; this.y = 0; this.scaleX = 1; this.scaleY = 1;
    this.alpha = 1; this.visible = true; this.name = ''; this.parent = null;
  }
  DisplayObject.prototype.__kind = 0;
  function Sprite() { DisplayObject.call(this); this.children = []; }
  Sprite.prototype = Object.create(DisplayObject.prototype);
  Sprite.prototype.constructor = Sprite;
  Sprite.prototype.__kind = 1;
  Sprite.prototype.addChild = function (c) {
    if (c.parent) c.parent.removeChild(c);
    this.children.push(c);
    c.parent = this;
    return c;
  };
  Sprite.prototype.removeChild = function (c) {
    var i = this.children.indexOf(c);
    if (i >= 0) { this.children.splice(i, 1); c.parent = null; }
    return c;
  };
  Sprite.prototype.removeChildren = function () {
    for (var i = 0; i < this.children.length; ++i) this.children[i].parent = null;
    this.children.length = 0;
  };
  // A filled rectangle.
  function Shape(w, h, color) {
    DisplayObject.call(this);
    this.width = w || 0; this.height = h || 0;
    this.color = color === undefined ? 0xFFFFFF : color;
  }
  Shape.prototype = Object.create(DisplayObject.prototype);
  Shape.prototype.constructor = Shape;
  Shape.prototype.__kind = 2;
  // Text: keys go through the translator, fonts through the font map.
  function TextField() {
    DisplayObject.call(this);
    this.__text = ''; this.__shown = '';
    this.font = '$Normal'; this.size = 1; this.color = 0xFFFFFF;
    this.align = 'left'; this.width = 0; this.height = 0;
  }
  TextField.prototype = Object.create(DisplayObject.prototype);
  TextField.prototype.constructor = TextField;
  TextField.prototype.__kind = 3;
  Object.defineProperty(TextField.prototype, 'text', {
    get: function () { return this.__text; },
    set: function (v) { this.__text = String(v); this.__shown = __translate(this.__text); }
  });
  Object.defineProperty(TextField.prototype, 'htmlText', {
    get: function () { return this.__text; },
    set: function (v) { this.text = v; }
  });
  // An image by URL ("img://..." or a bitmap file name).
  function Bitmap(source, w, h) {
    DisplayObject.call(this);
    this.source = source || ''; this.width = w || 0; this.height = h || 0;
  }
  Bitmap.prototype = Object.create(DisplayObject.prototype);
  Bitmap.prototype.constructor = Bitmap;
  Bitmap.prototype.__kind = 4;
  G.DisplayObject = DisplayObject;
  defineClass('flash.display.DisplayObject', DisplayObject);
  defineClass('flash.display.Sprite', Sprite);
  defineClass('flash.display.MovieClip', Sprite);
  defineClass('flash.display.Shape', Shape);
  defineClass('flash.display.Bitmap', Bitmap);
  defineClass('flash.text.TextField', TextField);
  G.Sprite = Sprite; G.MovieClip = Sprite; G.Shape = Shape; G.TextField = TextField; G.Bitmap = Bitmap;

  var root = new Sprite();
  root.name = 'root';
  root.stage = {};
  Object.defineProperty(root.stage, 'stageWidth', { get: function () { return __stage(0); } });
  Object.defineProperty(root.stage, 'stageHeight', { get: function () { return __stage(1); } });
  root.currentFrame = 0;
  var listeners = { enterFrame: [], keyDown: [], mouseDown: [] };
  root.addEventListener = function (type, fn) {
    if (listeners[type] && listeners[type].indexOf(fn) < 0) listeners[type].push(fn);
  };
  root.removeEventListener = function (type, fn) {
    var l = listeners[type];
    if (l) { var i = l.indexOf(fn); if (i >= 0) l.splice(i, 1); }
  };
  G.root = root;
  G._root = root;
  G.stage = root.stage;
  G.__dispatch = function (type, a, b, c) {
    var l = listeners[type].slice();
    for (var i = 0; i < l.length; ++i) l[i](a, b, c);
  };

  ns('flash.external', true).ExternalInterface = {
    available: true,
    call: function () { return __external.apply(null, arguments); }
  };
  G.ExternalInterface = flash.external.ExternalInterface;
  G.getTimer = function () { return Math.floor(__time() * 1000); };
  G.trace = function () { __log(Array.prototype.join.call(arguments, ' ')); };
  // Fonts a font movie exports are in its file; this is for scripts that
  // ask.
  G.exportFont = function () {};
})(this);
)JS";
}  // namespace FlashKit
