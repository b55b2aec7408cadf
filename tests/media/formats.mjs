// Readers of the media formats, just deep enough to check the catalogue's claims.
import zlib from 'node:zlib';

// --- RIFF WAVE ---

// The chunks of a RIFF list body, or an error naming what is malformed.
export function chunksOf(buf, start, end) {
  const chunks = [];
  let at = start;
  while (at < end) {
    if (at + 8 > end) throw new Error(`truncated chunk header at ${at}`);
    const tag = buf.toString('latin1', at, at + 4);
    const size = buf.readUInt32LE(at + 4);
    const body = at + 8;
    if (body + size > end) throw new Error(`chunk '${tag}' at ${at} overruns its container`);
    const padded = size + (size % 2);
    if (body + padded > end) throw new Error(`chunk '${tag}' at ${at} lacks its pad byte`);
    if (size % 2 && buf[body + size] !== 0) throw new Error(`chunk '${tag}' pad byte is not zero`);
    chunks.push({ tag, offset: at, body, size });
    at = body + padded;
  }
  return chunks;
}

export function readWav(buf) {
  if (buf.toString('latin1', 0, 4) !== 'RIFF') throw new Error('not RIFF');
  if (buf.readUInt32LE(4) !== buf.length - 8) throw new Error(`RIFF size ${buf.readUInt32LE(4)} for ${buf.length} bytes`);
  if (buf.toString('latin1', 8, 12) !== 'WAVE') throw new Error('not WAVE');
  const chunks = chunksOf(buf, 12, buf.length);
  const fmts = chunks.filter((c) => c.tag === 'fmt ');
  const datas = chunks.filter((c) => c.tag === 'data');
  if (fmts.length !== 1 || datas.length !== 1) throw new Error('needs exactly one fmt and one data chunk');
  const f = fmts[0];
  const fmt = {
    size: f.size,
    formatTag: buf.readUInt16LE(f.body),
    channels: buf.readUInt16LE(f.body + 2),
    rate: buf.readUInt32LE(f.body + 4),
    byteRate: buf.readUInt32LE(f.body + 8),
    blockAlign: buf.readUInt16LE(f.body + 12),
    bits: buf.readUInt16LE(f.body + 14),
    extension: f.size >= 18 ? buf.readUInt16LE(f.body + 16) : null,
  };
  // LIST chunks carry a form type and sub-chunks of their own.
  const lists = chunks.filter((c) => c.tag === 'LIST').map((c) => ({
    type: buf.toString('latin1', c.body, c.body + 4),
    items: chunksOf(buf, c.body + 4, c.body + c.size),
  }));
  return { chunks, fmt, data: datas[0], lists };
}

// Signed 24-bit mono samples as floats in [-1, 1).
export function samples24(buf, data) {
  const n = Math.floor(data.size / 3);
  const out = new Float64Array(n);
  for (let i = 0; i < n; i++) out[i] = buf.readIntLE(data.body + 3 * i, 3) / 8388608;
  return out;
}

// --- sfnt (TrueType) ---

export function readSfnt(buf) {
  const numTables = buf.readUInt16BE(4);
  const tables = {};
  for (let i = 0; i < numTables; i++) {
    const rec = 12 + 16 * i;
    tables[buf.toString('latin1', rec, rec + 4)] = { offset: buf.readUInt32BE(rec + 8), length: buf.readUInt32BE(rec + 12) };
  }
  const t = (tag) => {
    if (!tables[tag]) throw new Error(`no '${tag}' table`);
    return tables[tag].offset;
  };
  const head = t('head');
  const maxp = t('maxp');
  const hhea = t('hhea');
  const numGlyphs = buf.readUInt16BE(maxp + 4);
  const numberOfHMetrics = buf.readUInt16BE(hhea + 34);
  const hmtx = t('hmtx');
  const advances = [];
  for (let g = 0; g < numGlyphs; g++) {
    advances.push(buf.readUInt16BE(hmtx + 4 * Math.min(g, numberOfHMetrics - 1)));
  }
  const indexToLocFormat = buf.readInt16BE(head + 50);
  const loca = t('loca');
  const glyf = t('glyf');
  const glyphAt = (g) => (indexToLocFormat === 0 ? buf.readUInt16BE(loca + 2 * g) * 2 : buf.readUInt32BE(loca + 4 * g));
  const contours = [];
  for (let g = 0; g < numGlyphs; g++) {
    const start = glyphAt(g);
    contours.push(glyphAt(g + 1) === start ? 0 : buf.readInt16BE(glyf + start));
  }
  return {
    tables,
    fontRevision: buf.readInt32BE(head + 4) / 65536,
    unitsPerEm: buf.readUInt16BE(head + 18),
    macStyle: buf.readUInt16BE(head + 44),
    numGlyphs,
    advances,
    contours,
    cmap: readCmap(buf, t('cmap')),
    names: readNames(buf, t('name')),
  };
}

function readCmap(buf, at) {
  const n = buf.readUInt16BE(at + 2);
  for (let i = 0; i < n; i++) {
    const platform = buf.readUInt16BE(at + 4 + 8 * i);
    const encoding = buf.readUInt16BE(at + 6 + 8 * i);
    const sub = at + buf.readUInt32BE(at + 8 + 8 * i);
    if (platform === 3 && encoding === 1 && buf.readUInt16BE(sub) === 4) return readFormat4(buf, sub);
  }
  throw new Error('no Windows Unicode BMP (format 4) cmap');
}

function readFormat4(buf, at) {
  const segs = buf.readUInt16BE(at + 6) / 2;
  const ends = at + 14;
  const starts = ends + 2 * segs + 2;
  const deltas = starts + 2 * segs;
  const offsets = deltas + 2 * segs;
  const map = new Map();
  for (let s = 0; s < segs; s++) {
    const end = buf.readUInt16BE(ends + 2 * s);
    const start = buf.readUInt16BE(starts + 2 * s);
    const delta = buf.readInt16BE(deltas + 2 * s);
    const ro = buf.readUInt16BE(offsets + 2 * s);
    for (let c = start; c <= end && c !== 0xffff; c++) {
      let g;
      if (ro === 0) g = (c + delta) & 0xffff;
      else {
        g = buf.readUInt16BE(offsets + 2 * s + ro + 2 * (c - start));
        if (g !== 0) g = (g + delta) & 0xffff;
      }
      if (g !== 0) map.set(c, g);
    }
  }
  return map;
}

function readNames(buf, at) {
  const count = buf.readUInt16BE(at + 2);
  const strings = at + buf.readUInt16BE(at + 4);
  const names = {};
  for (let i = 0; i < count; i++) {
    const rec = at + 6 + 12 * i;
    const platform = buf.readUInt16BE(rec);
    const id = buf.readUInt16BE(rec + 6);
    const len = buf.readUInt16BE(rec + 8);
    const off = strings + buf.readUInt16BE(rec + 10);
    if (platform !== 3) continue;
    let s = '';
    for (let k = 0; k < len; k += 2) s += String.fromCharCode(buf.readUInt16BE(off + k));
    names[id] = s;
  }
  return names;
}

// --- PNG and JPEG ---

export function pngHeader(buf) {
  const sig = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (!buf.subarray(0, 8).equals(sig) || buf.toString('latin1', 12, 16) !== 'IHDR') throw new Error('not a PNG');
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20), bitDepth: buf[24], colourType: buf[25], interlace: buf[28] };
}

// The frame header of a JPEG: which SOF marker, size and component count.
export function jpegFrame(buf) {
  if (buf[0] !== 0xff || buf[1] !== 0xd8) throw new Error('not a JPEG');
  let at = 2;
  const frames = [];
  while (at + 4 <= buf.length) {
    if (buf[at] !== 0xff) throw new Error(`marker expected at ${at}`);
    const marker = buf[at + 1];
    if (marker === 0xd9 || marker === 0xda) break; // end of image, or entropy-coded data follows
    const len = buf.readUInt16BE(at + 2);
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      frames.push({ marker, height: buf.readUInt16BE(at + 5), width: buf.readUInt16BE(at + 7), components: buf[at + 9] });
    }
    at += 2 + len;
  }
  if (frames.length !== 1) throw new Error(`${frames.length} frame headers`);
  return frames[0];
}

// Pixels of an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes): { width, height, rgba }.
export function decodePng(buf) {
  const h = pngHeader(buf);
  if (h.bitDepth !== 8 || h.colourType !== 6 || h.interlace !== 0) throw new Error('not 8-bit RGBA');
  const parts = [];
  for (let at = 8; at < buf.length;) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    if (type === 'IDAT') parts.push(buf.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(parts));
  const stride = h.width * 4;
  const rgba = Buffer.alloc(stride * h.height);
  for (let y = 0; y < h.height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rgba.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rgba.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= 4 ? out[i - 4] : 0;
      const b = up[i];
      const c = i >= 4 ? up[i - 4] : 0;
      let v;
      switch (filter) {
        case 0: v = 0; break;
        case 1: v = a; break;
        case 2: v = b; break;
        case 3: v = (a + b) >> 1; break;
        case 4: {
          const p = a + b - c;
          const pa = Math.abs(p - a); const pb = Math.abs(p - b); const pc = Math.abs(p - c);
          v = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`bad filter ${filter}`);
      }
      out[i] = (src[i] + v) & 0xff;
    }
  }
  return { width: h.width, height: h.height, rgba };
}

// --- ZIP ---

export function zipEntries(buf) {
  let eocd = buf.length - 22;
  while (eocd >= 0 && buf.readUInt32LE(eocd) !== 0x06054b50) eocd--;
  if (eocd < 0) throw new Error('no end of central directory');
  const count = buf.readUInt16LE(eocd + 10);
  let at = buf.readUInt32LE(eocd + 16);
  const entries = [];
  for (let i = 0; i < count; i++) {
    if (buf.readUInt32LE(at) !== 0x02014b50) throw new Error('bad central directory entry');
    const method = buf.readUInt16LE(at + 10);
    const crc = buf.readUInt32LE(at + 16);
    const compressed = buf.readUInt32LE(at + 20);
    const size = buf.readUInt32LE(at + 24);
    const nameLen = buf.readUInt16LE(at + 28);
    const extraLen = buf.readUInt16LE(at + 30);
    const commentLen = buf.readUInt16LE(at + 32);
    const local = buf.readUInt32LE(at + 42);
    const name = buf.toString('utf8', at + 46, at + 46 + nameLen);
    const dataAt = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
    const raw = buf.subarray(dataAt, dataAt + compressed);
    const data = method === 0 ? Buffer.from(raw) : method === 8 ? zlib.inflateRawSync(raw) : null;
    entries.push({ name, method, crc, size, data });
    at += 46 + nameLen + extraLen + commentLen;
  }
  return entries;
}

// --- SVG ---

const SHAPES = ['path', 'line', 'polyline', 'polygon', 'circle', 'ellipse', 'rect'];

function attrsOf(text) {
  const attrs = {};
  for (const m of text.matchAll(/([\w:-]+)\s*=\s*"([^"]*)"/g)) attrs[m[1]] = m[2];
  return attrs;
}

function declarations(text) {
  const out = {};
  for (const part of text.split(';')) {
    const i = part.indexOf(':');
    if (i > 0) out[part.slice(0, i).trim()] = part.slice(i + 1).trim();
  }
  return out;
}

// The root's view box and each shape with its effective fill, stroke and stroke width
// (class rules, then presentation attributes, then the inline style).
export function readSvg(text) {
  const root = text.match(/<svg\b([^>]*)>/);
  if (!root) throw new Error('no svg element');
  const rootAttrs = attrsOf(root[1]);
  const classes = {};
  for (const block of text.matchAll(/<style\b[^>]*>([\s\S]*?)<\/style>/g)) {
    for (const rule of block[1].matchAll(/\.([\w-]+)\s*\{([^}]*)\}/g)) classes[rule[1]] = declarations(rule[2]);
  }
  const shapes = [];
  for (const m of text.matchAll(new RegExp(`<(${SHAPES.join('|')})\\b([^>]*?)/?>`, 'g'))) {
    const attrs = attrsOf(m[2]);
    const style = {};
    for (const cls of (attrs.class || '').split(/\s+/).filter(Boolean)) Object.assign(style, classes[cls] || {});
    for (const k of ['fill', 'stroke', 'stroke-width']) if (k in attrs) style[k] = attrs[k];
    Object.assign(style, declarations(attrs.style || ''));
    shapes.push({ tag: m[1], attrs, fill: style.fill, stroke: style.stroke, strokeWidth: style['stroke-width'] });
  }
  return { viewBox: rootAttrs.viewBox, shapes };
}
