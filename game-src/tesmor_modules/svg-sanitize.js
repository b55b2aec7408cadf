// SVG from the game server or a preset, made safe to inline: parsed as XML (never as HTML),
// then stripped of everything that could run code or reach outside the drawing: scripts,
// foreignObject, elements outside the SVG namespace, event-handler attributes, references that
// do not point inside the document, url(...) to elsewhere, style @import, and animations that
// would set such attributes later. Class rules of <style> blocks are folded into each element's
// own style and the blocks removed, so one drawing's rules cannot restyle the rest of the page.
(function () {
  'use strict';

  var SVG_NS = 'http://www.w3.org/2000/svg';
  var XLINK_NS = 'http://www.w3.org/1999/xlink';
  var SHAPES = ['path', 'line', 'polyline', 'polygon', 'circle', 'ellipse', 'rect'];
  var DROPPED = ['script', 'foreignobject', 'iframe', 'object', 'embed', 'handler', 'listener'];
  var ANIMATIONS = ['set', 'animate', 'animatetransform', 'animatemotion', 'discard'];
  var MAX_TEXT = 2 * 1024 * 1024;

  function isLocalRef(value) {
    return String(value).trim().charAt(0) === '#';
  }

  // True when the text has a url(...) whose target is not a fragment of this document.
  var URL_RE = /url\(\s*(['"]?)([^'")]*)\1\s*\)/gi;
  function hasOutsideUrl(text) {
    var m;
    URL_RE.lastIndex = 0;
    while ((m = URL_RE.exec(text)) !== null) {
      if (!isLocalRef(m[2])) return true;
    }
    return false;
  }

  function dropOutsideUrls(text) {
    return String(text).replace(URL_RE, function (all, q, target) {
      return isLocalRef(target) ? all : 'none';
    });
  }

  function isEventAttribute(name) {
    return name.length > 2 && name.slice(0, 2).toLowerCase() === 'on';
  }

  function isHrefAttribute(attr) {
    return attr.localName.toLowerCase() === 'href';
  }

  function cleanAttributes(el) {
    var attrs = Array.prototype.slice.call(el.attributes);
    for (var i = 0; i < attrs.length; i++) {
      var a = attrs[i];
      var remove = isEventAttribute(a.localName) ||
        (isHrefAttribute(a) && !isLocalRef(a.value)) ||
        (a.localName.toLowerCase() === 'src') ||
        hasOutsideUrl(a.value);
      if (remove) el.removeAttributeNode(a);
    }
  }

  function animatesUnsafe(el) {
    var target = String(el.getAttribute('attributeName') || '').trim().toLowerCase();
    var local = target.indexOf(':') !== -1 ? target.slice(target.indexOf(':') + 1) : target;
    return local === 'href' || local === 'src' || local === 'style' || isEventAttribute(local);
  }

  // Applies the class rules of the <style> blocks to the elements they select, each declaration
  // below the element's own inline declarations, then removes the blocks. @import and outside
  // url(...) never survive: the rules are read by the CSS parser and re-written one by one.
  function foldStyleBlocks(root) {
    var blocks = Array.prototype.slice.call(root.getElementsByTagNameNS(SVG_NS, 'style'));
    var rules = [];
    for (var i = 0; i < blocks.length; i++) {
      var text = blocks[i].textContent || '';
      blocks[i].parentNode.removeChild(blocks[i]);
      var sheet;
      try {
        sheet = new CSSStyleSheet();
        sheet.replaceSync(text.replace(/@import[^;]*;?/gi, ''));
      } catch (e) {
        continue;
      }
      for (var r = 0; r < sheet.cssRules.length; r++) {
        var rule = sheet.cssRules[r];
        if (rule.type === 1) rules.push(rule);
      }
    }
    var own = new Map();
    for (var k = 0; k < rules.length; k++) {
      var matched;
      try {
        matched = root.querySelectorAll(rules[k].selectorText);
      } catch (e) {
        continue;
      }
      for (var m = 0; m < matched.length; m++) {
        var el = matched[m];
        if (!own.has(el)) own.set(el, el.getAttribute('style') || '');
        var decl = rules[k].style;
        for (var d = 0; d < decl.length; d++) {
          var prop = decl[d];
          var value = decl.getPropertyValue(prop);
          if (!hasOutsideUrl(value)) el.style.setProperty(prop, value, decl.getPropertyPriority(prop));
        }
      }
    }
    // The element's own declarations win over the class rules.
    own.forEach(function (inline, el) {
      if (!inline) return;
      var tmp = el.ownerDocument.createElementNS(SVG_NS, 'g');
      tmp.setAttribute('style', inline);
      for (var i = 0; i < tmp.style.length; i++) {
        var prop = tmp.style[i];
        el.style.setProperty(prop, tmp.style.getPropertyValue(prop), tmp.style.getPropertyPriority(prop));
      }
    });
  }

  // The cleaned <svg> element, owned by this document and not yet inserted; null when the text
  // is not an SVG document.
  function sanitize(text) {
    if (typeof text !== 'string' || text.length === 0 || text.length > MAX_TEXT) return null;
    var doc;
    try {
      doc = new DOMParser().parseFromString(text, 'image/svg+xml');
    } catch (e) {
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

  // A shape's fill as written on it (after folding), or null when it sets none and so takes
  // the default black fill.
  function ownFill(el) {
    var f = el.style.getPropertyValue('fill');
    if (f) return f.trim();
    var attr = el.getAttribute('fill');
    return attr ? attr.trim() : null;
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
        var f = ownFill(el);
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
    dropOutsideUrls: dropOutsideUrls,
    SHAPES: SHAPES.slice()
  };
})();
