"""ArcadeFont: the game's monospaced vector face, as TrueType, WOFF2, a ZIP of the TrueType file
and an editing drawing of its slashed zero."""

import io
import zipfile

from fontTools.agl import UV2AGL
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.timeTools import timestampFromString
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.O_S_2f_2 import Panose

import strokefont
import svg

FAMILY = "ArcadeFont"
STYLE = "Regular"
EM = 1000
ADVANCE = 1000
ASCENT = 800
DESCENT = -200
HALF_STROKE = 42
# The drawing of the grid: 4 units across the middle 600 of the em, cap height 700.
GRID_X0, GRID_DX, GRID_DY = 200, 150, 700 / 6
# Fixed so that a rebuild gives the same bytes.
TIMESTAMP = timestampFromString("Mon Jan  1 00:00:00 2024")
ZIP_TIME = (2024, 1, 1, 0, 0, 0)


def to_font(p):
    return (GRID_X0 + GRID_DX * p[0], GRID_DY * p[1])


def glyph_contours(strokes):
    contours = []
    for stroke in strokes:
        contours.extend(strokefont.expand([to_font(p) for p in stroke], HALF_STROKE))
    return contours


def glyph_name(ch):
    return UV2AGL.get(ord(ch), f"uni{ord(ch):04X}")


def _draw(contours):
    pen = TTGlyphPen(None)
    for contour in contours:
        pts = [(round(x), round(y), on) for x, y, on in contour]
        pen.moveTo(pts[0][:2])
        offs = []
        for x, y, on in pts[1:]:
            if on:
                if offs:
                    pen.qCurveTo(*offs, (x, y))
                    offs = []
                else:
                    pen.lineTo((x, y))
            else:
                offs.append((x, y))
        if offs:
            pen.qCurveTo(*offs, pts[0][:2])
        pen.closePath()
    glyph = pen.glyph()
    if glyph.numberOfContours > 1:
        # The strokes of a glyph overlap: say so, for rasterisers that care.
        glyph.flags[0] |= 0x40
    return glyph


def build_font():
    chars = strokefont.characters()
    order = [".notdef"]
    cmap = {}
    glyphs = {".notdef": _draw(glyph_contours(strokefont.NOTDEF))}
    for ch in chars:
        base = ch.upper() if "a" <= ch <= "z" else ch
        name = glyph_name(base)
        cmap[ord(ch)] = name
        if name not in glyphs:
            order.append(name)
            glyphs[name] = _draw(glyph_contours(strokefont.strokes_for(base)))

    fb = FontBuilder(EM, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    metrics = {}
    for name in order:
        g = glyf[name]
        g.recalcBounds(glyf)
        metrics[name] = (ADVANCE, getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    fb.setupNameTable({
        "copyright": "Copyright the Tesmor authors",
        "familyName": FAMILY,
        "styleName": STYLE,
        "uniqueFontIdentifier": f"{FAMILY}-{STYLE} 1.0",
        "fullName": f"{FAMILY} {STYLE}",
        "version": "Version 1.0",
        "psName": f"{FAMILY}-{STYLE}",
        "description": "Monospaced vector face built from stroke data",
    })
    fb.setupOS2(
        usWeightClass=400, usWidthClass=5, fsType=0, achVendID="TSMR",
        sTypoAscender=ASCENT, sTypoDescender=DESCENT, sTypoLineGap=0,
        usWinAscent=900, usWinDescent=200, sxHeight=700, sCapHeight=700,
        xAvgCharWidth=ADVANCE, fsSelection=0x40,
    )
    panose = Panose()
    for field in ("bSerifStyle", "bWeight", "bContrast", "bStrokeVariation", "bArmStyle",
                  "bLetterForm", "bMidline", "bXHeight"):
        setattr(panose, field, 0)
    panose.bFamilyType, panose.bProportion = 2, 9  # Latin text, monospaced
    fb.font["OS/2"].panose = panose
    fb.setupPost(isFixedPitch=1, underlinePosition=-150, underlineThickness=2 * HALF_STROKE)
    fb.setupHead(unitsPerEm=EM, fontRevision=1.0, created=TIMESTAMP, modified=TIMESTAMP)
    fb.font["head"].created = TIMESTAMP
    fb.font["head"].modified = TIMESTAMP
    return fb.font


def _save(font, flavor=None):
    font.flavor = flavor
    buf = io.BytesIO()
    font.save(buf)
    return buf.getvalue()


def zip_of(name, data):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as zf:
        info = zipfile.ZipInfo(name, date_time=ZIP_TIME)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 3
        info.external_attr = 0o100644 << 16
        zf.writestr(info, data, compresslevel=9)
    return buf.getvalue()


def zero_drawing():
    """The slashed zero at full size, outline and centre lines, for the font editor."""
    doc = svg.Svg("0 0 1000 1000", width=1000, height=1000, classes={
        "st0": "fill:none;stroke:#000000;stroke-width:4;stroke-miterlimit:10;",
        "st1": "fill:none;stroke:#000000;stroke-width:2;stroke-dasharray:12 8;",
        "st2": "fill:none;stroke:#000000;stroke-width:1;",
    })
    flip = lambda x, y: (x, ASCENT - y)  # noqa: E731 - font units, y up, to the canvas
    doc.line(0, ASCENT, EM, ASCENT, cls="st2")
    doc.rect(GRID_X0, ASCENT - 700, 600, 700, cls="st2")
    for contour in glyph_contours(strokefont.strokes_for("0")):
        doc.path(svg.quad_path([(*flip(x, y), on) for x, y, on in contour]), cls="st0")
    for stroke in strokefont.strokes_for("0"):
        doc.polyline([flip(*to_font(p)) for p in stroke], cls="st1")
    return doc.text()


def write(out):
    font = build_font()
    ttf = _save(font)
    woff2 = _save(font, "woff2")
    out.mkdir(parents=True, exist_ok=True)
    files = {
        "ArcadeFont.ttf": ttf,
        "ArcadeFont.woff2": woff2,
        "ArcadeFont.ttf.zip": zip_of("ArcadeFont.ttf", ttf),
        "ArcadeFont-0.svg": zero_drawing().encode("utf-8"),
    }
    for name, data in files.items():
        (out / name).write_bytes(data)
    return [out / name for name in files]
