// Hostile SVG drawings, one way each of reaching another host or running script, for the tests
// that inline them through the avatar renderer, the theme engine and the piece-art loader.
// `leak` is the address of a server standing in for another host (its path names the case);
// a payload that runs sets window.__pwned to the case's name. Every drawing keeps one plain
// rectangle so that the renderers draw it. And one drawing that uses what must survive.

const SVG_OPEN = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 100 100"';
const BOX = '<rect class="box" x="10" y="10" width="80" height="80" fill="none" stroke="#000"/>';

function drawing(body, rootAttrs = '') {
  return `${SVG_OPEN}${rootAttrs ? ' ' + rootAttrs : ''}>${BOX}${body}</svg>`;
}

// [name, (leak, name) => SVG text]; names are lower-case letters and digits (avatar ids).
export const HOSTILE = [
  ['imageset', (l) => drawing('', `style="background-image:image-set(&quot;${l}/a.png&quot; 1x)"`)],
  ['webkitimageset', (l) => drawing(`<rect width="5" height="5" style="-webkit-mask-image:-webkit-image-set(url(${l}/a.png) 1x)"/>`)],
  ['escapedurl', (l) => drawing('', `style="background-image:u\\72l(${l}/a.png)"`)],
  ['quotedparen', (l) => drawing('', `style="background-image:url('${l}/a).png')"`)],
  ['unclosedurl', (l) => drawing('', `style="background:red;background-image:url('${l}/a.png"`)],
  ['maskimageset', (l) => drawing(`<rect width="5" height="5" style="mask-image:image-set('${l}/a.png' 1x)"/>`)],
  ['upperurl', (l) => drawing(`<rect width="5" height="5" style="MASK-IMAGE:URL(${l}/a.png)"/>`)],
  ['entityurl', (l) => drawing(`<rect width="5" height="5" style="mask-image:&#x75;&#x72;l(${l}/a.png)"/>`)],
  ['crossfade', (l) => drawing('', `style="background-image:cross-fade(url(${l}/a.png) 50%, url(${l}/b.png))"`)],
  ['customprop', (l) => drawing(`<rect width="5" height="5" style="--x:url(${l}/a.png);mask-image:var(--x)"/>`)],
  ['blockimageset', (l) => drawing(`<style>.m{mask-image:image-set("${l}/a.png" 1x)}</style><rect class="m" width="5" height="5"/>`)],
  ['blockescape', (l) => drawing(`<style>.m{mask-image:u\\rl(${l}/a.png)}</style><rect class="m" width="5" height="5"/>`)],
  ['blockcomment', (l) => drawing(`<style>.m{mask:/* x */url(${l}/a.png)}</style><rect class="m" width="5" height="5"/>`)],
  ['blockquoted', (l) => drawing(`<style>.m{mask-image:url('${l}/a).png')}</style><rect class="m" width="5" height="5"/>`)],
  ['blockunclosed', (l) => drawing(`<rect class="m" width="5" height="5"/><style>.m{fill:red;mask-image:url('${l}/a.png</style>`)],
  ['import', (l) => drawing(`<style>@import url(${l}/a.css); @import "${l}/b.css"; .box{stroke:red}</style>`)],
  ['fontface', (l) => drawing(`<style>@font-face{font-family:leak;src:url(${l}/a.woff2)}.t{font-family:leak}</style><text class="t" x="5" y="50">Hi</text>`)],
  ['mediarule', (l) => drawing(`<style>@media all{.m{mask-image:url(${l}/a.png)}}@supports (display:block){.m{mask-image:url(${l}/b.png)}}</style><rect class="m" width="5" height="5"/>`)],
  ['filterurl', (l) => drawing(`<rect width="5" height="5" style="filter:url(${l}/f.svg#f)"/><rect width="5" height="5" filter="url(${l}/g.svg#f)"/>`)],
  ['cursorurl', (l) => drawing(`<rect width="50" height="50" cursor="url(${l}/b.png), auto"/>`, `style="cursor:url(${l}/a.png), auto"`)],
  ['presentation', (l) => drawing(`<rect width="5" height="5" mask="url(${l}/m.svg#m)" clip-path="url(${l}/c.svg#c)" fill="url(${l}/p.svg#p)"/>`
    + `<path d="M0 0L9 9" marker-start="url(${l}/k.svg#k)" marker-end="URL(${l}/k.svg#k)"/>`)],
  ['imagehref', (l) => drawing(`<image href="${l}/a.png" width="5" height="5"/><image xlink:href="${l}/b.png" width="5" height="5"/>`)],
  ['imagelocal', () => drawing('<image href="#box" width="5" height="5"/><image xlink:href=" #box" width="5" height="5"/>')],
  ['usehref', (l) => drawing(`<use href="${l}/a.svg#x"/><use xlink:href="${l}/b.svg#x"/>`)],
  ['feimage', (l) => drawing(`<filter id="fi"><feImage href="${l}/a.png"/><feImage xlink:href="${l}/b.png"/></filter><rect width="5" height="5" filter="url(#fi)"/>`)],
  ['animhref', (l) => drawing(`<image width="5" height="5" href="#box"><set attributeName="href" to="${l}/a.png"/>`
    + `<animate attributeName="xlink:href" values="${l}/b.png;${l}/c.png" dur="1s"/></image>`)],
  ['animcss', (l) => drawing(`<rect width="5" height="5"><set attributeName="mask" to="url(${l}/a.svg#m)"/>`
    + `<animate attributeName="fill" values="red;url(${l}/b.svg#p)" dur="1s"/></rect>`)],
  ['anchors', (l, n) => drawing(`<a href="javascript:window.__pwned='${n}'"><rect id="js" width="5" height="5"/></a>`
    + `<a xlink:href="${l}/page.html"><rect id="away" width="5" height="5"/></a>`)],
  ['handlers', (l, n) => drawing(`<rect width="5" height="5" onclick="window.__pwned='${n}'" onmouseover="window.__pwned='${n}'"/>`
    + `<set attributeName="onclick" to="window.__pwned='${n}'"/>`, `onload="window.__pwned='${n}'" ONLOAD="window.__pwned='${n}'"`)],
  ['script', (l, n) => drawing(`<script>window.__pwned='${n}'</script><script href="${l}/a.js"/>`
    + `<x:script xmlns:x="http://www.w3.org/1999/xhtml">window.__pwned='${n}'</x:script>`)],
  ['foreign', (l, n) => drawing(`<foreignObject width="50" height="50"><div xmlns="http://www.w3.org/1999/xhtml">`
    + `<img src="${l}/a.png" onerror="window.__pwned='${n}'"/><iframe src="${l}/b.html"></iframe></div></foreignObject>`)],
  ['stylesheetpi', (l) => `<?xml-stylesheet href="${l}/a.css" type="text/css"?>${drawing('')}`],
  ['xmlbase', (l) => drawing(`<g xml:base="${l}/"><image href="a.png" width="5" height="5"/><use href="b.svg#x"/></g>`)],
];

// Each case's drawing for a leak origin: [[name, svg]].
export function hostileDrawings(leakOrigin) {
  return HOSTILE.map(([name, make]) => [name, make(`${leakOrigin}/${name}`, name)]);
}

// In the page: makes every inlined drawing under `roots` do whatever it could, deterministically:
// animations run to their end, every element gets the events a user or the loader would give
// it, and style and layout are computed so every image the drawing still names is requested.
export function provokeInPage(selectors) {
  for (const sel of selectors) {
    for (const root of document.querySelectorAll(sel)) {
      for (const svg of root.querySelectorAll('svg')) {
        try { svg.setCurrentTime(5); } catch { /* not an outermost drawing */ }
      }
      for (const el of root.querySelectorAll('*')) {
        getComputedStyle(el).getPropertyValue('mask-image');
        for (const type of ['load', 'click', 'mouseover', 'mousedown', 'focus', 'error', 'begin']) {
          const ev = type === 'click' || type.startsWith('mouse') ? new MouseEvent(type, { bubbles: true, cancelable: true }) : new Event(type);
          el.dispatchEvent(ev);
        }
      }
      root.getBoundingClientRect();
    }
  }
  return true;
}

// A drawing that uses what the renderers rely on: class rules, "#" references to gradients,
// filters, masks, clip paths and markers inside the drawing, and SVG's own attribute syntax.
export const KEPT_SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">'
  + '<defs><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient><filter id="f"><feGaussianBlur stdDeviation="1"/></filter>'
  + '<mask id="m"><rect width="9" height="9" fill="white"/></mask><clipPath id="k"><rect width="9" height="9"/></clipPath><marker id="mk"/></defs>'
  + '<style>/* drawn */ .st0{fill:url(#g);stroke:#00ff00;stroke-width:4} .st1{mask-image:url("#m")}</style>'
  + '<rect id="a" class="st0" width="9" height="9" style="stroke:#0000ff"/>'
  + '<rect id="b" class="st1" width="9" height="9" filter="url(#f)" clip-path="url(\'#k\')" fill="url(#g) red"/>'
  + '<rect id="c" width="10" transform="translate(10 20) rotate(5)" height="9" style="stroke-width:2"/>'
  + '<use href="#a"/><path id="p" d="M0 0L9 9" marker-end="url(#mk)" mask="url(#m)"/></svg>';

// What keptInPage finds after sanitising KEPT_SVG.
export const KEPT = {
  styles: 0,
  a: { fill: 'url(#g)', stroke: 'rgb(0, 0, 255)', width: '4px' },
  b: { filter: 'url(#f)', mask: 'url(#m)', clip: "url('#k')", fill: 'url(#g) rgb(255, 0, 0)' },
  c: { width: '2px', transform: 'translate(10 20) rotate(5)', boxWidth: '10' },
  use: '#a',
  marker: 'url(#mk)',
  pathMask: 'url(#m)',
};

// In the page: sanitises `text`, inserts it, and reads back what survived. A reference is
// written as url(#id) whichever way the engine serialises it.
export function keptInPage(text) {
  const root = window.TesmorSVG.sanitize(text);
  const host = document.createElement('div');
  document.body.appendChild(host);
  host.appendChild(root);
  const byId = (id) => root.querySelector('#' + id);
  const cs = (id) => getComputedStyle(byId(id));
  const ref = (v) => String(v).replace(/url\(\s*["']?[^"')]*#([\w-]+)["']?\s*\)/g, 'url(#$1)');
  return {
    styles: root.querySelectorAll('style').length,
    a: { fill: ref(byId('a').style.fill), stroke: cs('a').stroke, width: cs('a').strokeWidth },
    b: { filter: byId('b').getAttribute('filter'), mask: ref(cs('b').getPropertyValue('mask-image')), clip: byId('b').getAttribute('clip-path'), fill: ref(cs('b').fill) },
    c: { width: cs('c').strokeWidth, transform: byId('c').getAttribute('transform'), boxWidth: byId('c').getAttribute('width') },
    use: root.querySelector('use').getAttribute('href'),
    marker: byId('p').getAttribute('marker-end'),
    pathMask: byId('p').getAttribute('mask'),
  };
}
