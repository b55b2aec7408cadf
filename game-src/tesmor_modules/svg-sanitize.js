// SVG from the game server or a preset, made safe to inline: parsed as XML (never as HTML),
// then stripped of everything that could run code or reach outside the drawing: scripts,
// foreignObject, elements outside the SVG namespace, event-handler attributes, references that
// do not point inside the document, CSS that can fetch, at-rules, and animations that would set
// such values later. CSS is read only by the browser's own parser: a value is judged by what
// the parser makes of it (escapes, comments and case already resolved), so no spelling of a
// fetching function slips past. Class rules of <style> blocks are folded into each element's own
// style and the blocks removed, so one drawing's rules cannot restyle the rest of the page.
(function () {
  'use strict';

  var SVG_NS = 'http://www.w3.org/2000/svg';
  var XML_NS = 'http://www.w3.org/XML/1998/namespace';
  var SHAPES = ['path', 'line', 'polyline', 'polygon', 'circle', 'ellipse', 'rect'];
  var DROPPED = ['script', 'foreignobject', 'iframe', 'object', 'embed', 'handler', 'listener'];
  var ANIMATIONS = ['set', 'animate', 'animatecolor', 'animatetransform', 'animatemotion', 'discard'];
  var ANIMATION_VALUES = ['from', 'to', 'by', 'values'];
  // CSS functions that load something, or whose value is only known once substituted.
  var FETCHING = ['url(', 'image-set(', 'image(', 'cross-fade(', 'element(', 'src(', 'var(', 'env(', 'attr('];
  var MAX_TEXT = 2 * 1024 * 1024;

  function isLocalRef(value) {
    return String(value).trim().charAt(0) === '#';
  }

  // A detached element whose style declaration parses CSS for us; it is never rendered, so
  // nothing it is given loads.
  var scratch = null;
  function scratchStyle() {
    if (!scratch) scratch = document.createElementNS(SVG_NS, 'g');
    scratch.removeAttribute('style');
    return scratch.style;
  }

  // True when a value as the CSS parser serialised it can load anything: a fetching function
  // anywhere in it, except url("#id") within the same drawing.
  function serialisedFetches(value) {
    var text = String(value).toLowerCase().replace(/url\(\s*(["']?)#[^"'()\\\s]*\1\s*\)/g, '');
    for (var i = 0; i < FETCHING.length; i++) {
      if (text.indexOf(FETCHING[i]) !== -1) return true;
    }
    return false;
  }

  // Whether a parsed declaration may stay: no custom properties (they reach other values only
  // through var()), and a value that the parser gave and that cannot fetch.
  function keepDeclaration(prop, value) {
    return prop.slice(0, 2) !== '--' && value !== '' && !serialisedFetches(value);
  }

  function isCssProperty(name) {
    try {
      return name.slice(0, 2) !== '--' && CSS.supports(name, 'inherit');
    } catch {
      return false;
    }
  }

  // Whether `value` may stand for CSS property `prop` in a presentation attribute. The CSS
  // parser judges it; what it gives back no value for (SVG-only spellings such as unitless
  // lengths or transform lists without commas, shorthands it does not serialise) stays only
  // when it holds no escape, so its text is what any parser reads, and no fetching function.
  function keepPresentationValue(prop, value) {
    var style = scratchStyle();
    style.setProperty(prop, value);
    var parsed = style.getPropertyValue(prop);
    if (parsed !== '') return !serialisedFetches(parsed);
    return String(value).indexOf('\\') === -1 && !serialisedFetches(value);
  }

  // The declarations of a style attribute's text that may stay, as the parser read them.
  function safeDeclarations(text) {
    var style = scratchStyle();
    style.cssText = String(text);
    return declarationsOf(style);
  }

  function declarationsOf(style) {
    var out = [];
    for (var i = 0; i < style.length; i++) {
      var prop = style[i];
      var value = style.getPropertyValue(prop);
      if (keepDeclaration(prop, value)) out.push([prop, value, style.getPropertyPriority(prop)]);
    }
    return out;
  }

  function setDeclarations(el, decls) {
    for (var i = 0; i < decls.length; i++) el.style.setProperty(decls[i][0], decls[i][1], decls[i][2]);
  }

  function isEventAttribute(name) {
    return name.length > 2 && name.slice(0, 2).toLowerCase() === 'on';
  }

  // Attributes that name an address: only a reference inside the drawing may stay.
  function isAddressAttribute(local) {
    return local === 'href' || local === 'src' || local === 'ping';
  }

  // Presentation attributes are judged as CSS values of their property; any other attribute
  // that names a fetching function goes too, whatever might read it.
  function cleanAttributes(el) {
    // An image only ever shows a document of its own: even "#id" would load the page again.
    var isImage = el.localName.toLowerCase() === 'image';
    var attrs = Array.prototype.slice.call(el.attributes);
    for (var i = 0; i < attrs.length; i++) {
      var a = attrs[i];
      var local = a.localName.toLowerCase();
      if (local === 'style') continue;
      var remove = isEventAttribute(local) ||
        (isAddressAttribute(local) && (isImage || !isLocalRef(a.value))) ||
        (a.namespaceURI === XML_NS && local === 'base') ||
        (isCssProperty(local) ? !keepPresentationValue(local, a.value) : serialisedFetches(a.value));
      if (remove) el.removeAttributeNode(a);
    }
    if (el.hasAttribute('style')) {
      var decls = safeDeclarations(el.getAttribute('style'));
      el.removeAttribute('style');
      setDeclarations(el, decls);
      if (!decls.length) el.removeAttribute('style');
    }
  }

  // An animation that would later set an address, a style or a handler, or a CSS value that
  // can fetch.
  function animatesUnsafe(el) {
    var target = String(el.getAttribute('attributeName') || '').trim().toLowerCase();
    var local = target.indexOf(':') !== -1 ? target.slice(target.indexOf(':') + 1) : target;
    if (isAddressAttribute(local) || local === 'style' || local === 'base' || isEventAttribute(local)) return true;
    if (!isCssProperty(local)) return false;
    for (var i = 0; i < ANIMATION_VALUES.length; i++) {
      var v = el.getAttribute(ANIMATION_VALUES[i]);
      if (v === null) continue;
      var parts = v.split(';');
      for (var k = 0; k < parts.length; k++) {
        if (parts[k].trim() !== '' && !keepPresentationValue(local, parts[k])) return true;
      }
    }
    return false;
  }

  // Applies the class rules of the <style> blocks to the elements they select, each declaration
  // below the element's own inline declarations, then removes the blocks. Only plain style rules
  // are read: every at-rule (@import, @font-face, @media, ...) is left out.
  function foldStyleBlocks(root) {
    var blocks = Array.prototype.slice.call(root.getElementsByTagNameNS(SVG_NS, 'style'));
    var rules = [];
    for (var i = 0; i < blocks.length; i++) {
      var text = blocks[i].textContent || '';
      blocks[i].parentNode.removeChild(blocks[i]);
      var sheet;
      try {
        // A constructed sheet adopted by no document: parsed, never applied, nothing loaded.
        sheet = new CSSStyleSheet();
        sheet.replaceSync(text);
      } catch {
        continue;
      }
      for (var r = 0; r < sheet.cssRules.length; r++) {
        var rule = sheet.cssRules[r];
        if (rule.type === 1) rules.push({ selector: rule.selectorText, decls: declarationsOf(rule.style) });
      }
    }
    var own = new Map();
    for (var k = 0; k < rules.length; k++) {
      var matched;
      try {
        matched = root.querySelectorAll(rules[k].selector);
      } catch {
        continue;
      }
      for (var m = 0; m < matched.length; m++) {
        var el = matched[m];
        if (!own.has(el)) own.set(el, el.getAttribute('style') || '');
        setDeclarations(el, rules[k].decls);
      }
    }
    // The element's own declarations (already cleaned) win over the class rules.
    own.forEach(function (inline, el) {
      if (inline) setDeclarations(el, safeDeclarations(inline));
    });
  }

  // The cleaned <svg> element, owned by this document and not yet inserted; null when the text
  // is not an SVG document.
  function sanitize(text) {
    if (typeof text !== 'string' || text.length === 0 || text.length > MAX_TEXT) return null;
    var doc;
    try {
      doc = new DOMParser().parseFromString(text, 'image/svg+xml');
    } catch {
      return null;
    }
    var src = doc.documentElement;
    if (!src || src.namespaceURI !== SVG_NS || src.localName !== 'svg') return null;
    if (doc.getElementsByTagName('parsererror').length) return null;
    // Cleaned inside the parsed document, which has no browsing context: nothing in it runs or
    // loads before it is clean.
    var root = src;
    var all = [root].concat(Array.prototype.slice.call(root.getElementsByTagName('*')));
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      if (el !== root && !root.contains(el)) continue;
      var name = el.localName.toLowerCase();
      var unsafe = el.namespaceURI !== SVG_NS || DROPPED.indexOf(name) !== -1 ||
        (ANIMATIONS.indexOf(name) !== -1 && animatesUnsafe(el));
      if (unsafe) {
        if (el === root) return null;
        el.parentNode.removeChild(el);
        continue;
      }
      cleanAttributes(el);
    }
    foldStyleBlocks(root);
    return document.importNode(root, true);
  }

  // The shapes of a drawing (the elements that carry its strokes).
  function shapesOf(root) {
    return Array.prototype.slice.call(root.querySelectorAll(SHAPES.join(',')));
  }

  // The fill a shape paints with, as written on it or inherited from the nearest element of the
  // drawing that sets one (after folding); null when none does and so the default black applies.
  function effectiveFill(el, root) {
    for (var node = el; node && node.nodeType === 1; node = node === root ? null : node.parentNode) {
      var f = node.style ? node.style.getPropertyValue('fill').trim() : '';
      if (!f) f = String(node.getAttribute('fill') || '').trim();
      if (f && f.toLowerCase() !== 'inherit') return f;
    }
    return null;
  }

  // Every shape stroked in `color`; with `fills`, every shape that paints a fill paints it in
  // `color` too. `width` (a CSS length or number) replaces the stroke width when given.
  function recolor(root, opts) {
    var o = opts || {};
    var color = o.color || 'currentColor';
    var shapes = shapesOf(root);
    for (var i = 0; i < shapes.length; i++) {
      var el = shapes[i];
      el.style.setProperty('stroke', color);
      if (o.width !== undefined && o.width !== null) el.style.setProperty('stroke-width', String(o.width));
      if (o.fills) {
        var f = effectiveFill(el, root);
        if (f === null || f.toLowerCase() !== 'none') el.style.setProperty('fill', color);
      }
    }
    return root;
  }

  // The span of the view box (the larger side), or null when it is missing or unusable.
  function viewBoxSpan(root) {
    var parts = String(root.getAttribute('viewBox') || '').trim().split(/[\s,]+/).map(Number);
    if (parts.length !== 4 || parts.some(function (n) { return !isFinite(n); })) return null;
    if (parts[2] <= 0 || parts[3] <= 0) return null;
    return Math.max(parts[2], parts[3]);
  }

  window.TesmorSVG = {
    sanitize: sanitize,
    recolor: recolor,
    shapesOf: shapesOf,
    viewBoxSpan: viewBoxSpan,
    SHAPES: SHAPES.slice()
  };
})();
