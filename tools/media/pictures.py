"""Raster media: the application icon (PNG) and the pictures beside the avatars (JPEG).

Each is drawn as a colour SVG here, rasterised by rsvg-convert and, for the JPEGs, encoded by
ImageMagick as baseline JPEG with no metadata, so a rebuild gives the same bytes."""

import random
import subprocess
import tempfile
from pathlib import Path

from svg import num, polar, star

import catalogue


def _doc(w, h, defs, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f"<defs>{defs}</defs>{body}</svg>\n")


def _points(pts):
    return " ".join(f"{num(x)},{num(y)}" for x, y in pts)


def icon_svg():
    s, c = 1024, 512
    defs = ('<radialGradient id="bg" cx="50%" cy="42%" r="70%">'
            '<stop offset="0" stop-color="#1c2a5a"/><stop offset="1" stop-color="#070a18"/></radialGradient>')
    body = ['<rect x="32" y="32" width="960" height="960" rx="190" fill="url(#bg)"/>',
            '<rect x="32" y="32" width="960" height="960" rx="190" fill="none" stroke="#3a4d8f" stroke-width="10"/>',
            '<g fill="none" stroke-linecap="round">']
    for k, (r, colour) in enumerate(((380, "#00e5ff"), (300, "#ff2fd6"), (220, "#00e5ff"), (140, "#ff2fd6"))):
        body.append(f'<circle cx="{c}" cy="{c}" r="{r}" stroke="{colour}" stroke-width="{18 if k % 2 == 0 else 12}"/>')
    for k in range(6):
        x0, y0 = polar(c, c, 140, k * 60)
        x1, y1 = polar(c, c, 380, k * 60)
        body.append(f'<line x1="{num(x0)}" y1="{num(y0)}" x2="{num(x1)}" y2="{num(y1)}" stroke="#7fa8ff" stroke-width="8"/>')
    for k in range(6):
        x, y = polar(c, c, 300, k * 60 + 30)
        body.append(f'<circle cx="{num(x)}" cy="{num(y)}" r="26" stroke="#ffee00" stroke-width="12"/>')
    body.append(f'<polygon points="{_points(star(c, c, 110, 38, 4))}" stroke="#ffee00" stroke-width="16" '
                'stroke-linejoin="round" fill="#ffee00" fill-opacity="0.25"/>')
    body.append("</g>")
    return _doc(s, s, defs, "".join(body))


def nebula_svg(w, h):
    rnd = random.Random(1080)
    defs = ('<radialGradient id="n1" cx="35%" cy="40%" r="55%"><stop offset="0" stop-color="#ff4fd8" stop-opacity="0.85"/>'
            '<stop offset="0.5" stop-color="#6a2bd9" stop-opacity="0.45"/><stop offset="1" stop-color="#000010" stop-opacity="0"/></radialGradient>'
            '<radialGradient id="n2" cx="68%" cy="62%" r="45%"><stop offset="0" stop-color="#33e1ff" stop-opacity="0.8"/>'
            '<stop offset="0.6" stop-color="#1a3a9a" stop-opacity="0.35"/><stop offset="1" stop-color="#000010" stop-opacity="0"/></radialGradient>'
            '<radialGradient id="pl" cx="40%" cy="35%" r="70%"><stop offset="0" stop-color="#ffd27a"/>'
            '<stop offset="1" stop-color="#7a3a10"/></radialGradient>'
            '<filter id="soft"><feGaussianBlur stdDeviation="3"/></filter>')
    body = [f'<rect width="{w}" height="{h}" fill="#03030c"/>',
            f'<rect width="{w}" height="{h}" fill="url(#n1)"/>', f'<rect width="{w}" height="{h}" fill="url(#n2)"/>']
    for _ in range(60):
        x, y, r = rnd.uniform(0, w), rnd.uniform(0, h), rnd.uniform(30, 140)
        colour = rnd.choice(["#ff7ae6", "#7ad7ff", "#a57aff", "#ffffff"])
        body.append(f'<circle cx="{num(x)}" cy="{num(y)}" r="{num(r)}" fill="{colour}" '
                    f'fill-opacity="{num(rnd.uniform(0.03, 0.09))}" filter="url(#soft)"/>')
    for _ in range(700):
        x, y = rnd.uniform(0, w), rnd.uniform(0, h)
        r = rnd.choice([0.6, 0.8, 1.0, 1.3, 1.8, 2.6])
        body.append(f'<circle cx="{num(x)}" cy="{num(y)}" r="{r}" fill="#ffffff" fill-opacity="{num(rnd.uniform(0.4, 1))}"/>')
    body.append('<circle cx="780" cy="300" r="120" fill="url(#pl)"/>')
    body.append('<ellipse cx="780" cy="300" rx="210" ry="42" fill="none" stroke="#ffe7b0" stroke-width="10" '
                'stroke-opacity="0.8" transform="rotate(-18 780 300)"/>')
    for k in range(4):
        body.append(f'<polygon points="{_points(star(300, 760, 60 - k * 12, 6, 4, rotate=k * 22.5))}" '
                    'fill="#ffffff" fill-opacity="0.5"/>')
    return _doc(w, h, defs, "".join(body))


def pilot_photo_svg(w, h):
    defs = ('<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#2b5fd9"/>'
            '<stop offset="1" stop-color="#f08a4b"/></linearGradient>'
            '<linearGradient id="helm" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#f4f4f4"/>'
            '<stop offset="1" stop-color="#8a96a8"/></linearGradient>'
            '<linearGradient id="visor" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#ffd166"/>'
            '<stop offset="1" stop-color="#8a3b12"/></linearGradient>')
    k = w / 283.4
    body = (f'<rect width="{w}" height="{h}" fill="url(#sky)"/>'
            f'<g transform="scale({num(k)})" stroke="#1b1b1b" stroke-width="4" stroke-linejoin="round">'
            '<path d="M30 283.4Q40 222 100 212H183.4Q243.4 222 253.4 283.4Z" fill="#3f5a3a"/>'
            '<path d="M62 150C62 86 98 46 141.7 46S221.4 86 221.4 150V176H62Z" fill="url(#helm)"/>'
            '<path d="M78 124Q141.7 96 205.4 124L198 166Q141.7 180 85.4 166Z" fill="url(#visor)"/>'
            '<path d="M96 132Q120 122 140 124" fill="none" stroke="#fff6d0"/>'
            '<rect x="46" y="138" width="18" height="46" rx="6" fill="#404a5a"/>'
            '<rect x="219.4" y="138" width="18" height="46" rx="6" fill="#404a5a"/>'
            '<path d="M100 176Q141.7 206 183.4 176" fill="#d9a07a"/>'
            f'<polygon points="{_points(star(141.7, 250, 14, 6, 5))}" fill="#ffee00"/></g>')
    return _doc(w, h, defs, body)


def bear_portrait_svg(w, h):
    defs = ('<radialGradient id="bg" cx="50%" cy="45%" r="65%"><stop offset="0" stop-color="#b8e0c8"/>'
            '<stop offset="1" stop-color="#2f6b4f"/></radialGradient>')
    k = min(w, h) / 1419
    ox = (w - 1419 * k) / 2
    body = (f'<rect width="{w}" height="{h}" fill="url(#bg)"/>'
            f'<g transform="translate({num(ox)} {num(h - 1419 * k)}) scale({num(k)})" stroke="#2a1a0e" stroke-width="16">'
            '<circle cx="370" cy="360" r="150" fill="#7a4a26"/><circle cx="1049" cy="360" r="150" fill="#7a4a26"/>'
            '<circle cx="370" cy="360" r="80" fill="#d9a36a"/><circle cx="1049" cy="360" r="80" fill="#d9a36a"/>'
            '<circle cx="709.5" cy="760" r="430" fill="#8a5630"/>'
            '<ellipse cx="709.5" cy="900" rx="200" ry="150" fill="#e2b47e"/>'
            '<ellipse cx="560" cy="650" rx="46" ry="60" fill="#1a0f08"/><ellipse cx="859" cy="650" rx="46" ry="60" fill="#1a0f08"/>'
            '<circle cx="575" cy="630" r="14" fill="#ffffff" stroke="none"/><circle cx="874" cy="630" r="14" fill="#ffffff" stroke="none"/>'
            '<path d="M640 840Q709.5 800 779 840Q760 900 709.5 910Q659 900 640 840Z" fill="#1a0f08"/>'
            '<path d="M709.5 910V980M600 990Q655 1060 709.5 980Q764 1060 819 990" fill="none"/></g>')
    return _doc(w, h, defs, body)


PICTURES = {
    "pilot-photo.jpg": pilot_photo_svg,
    "nebula.jpg": nebula_svg,
    "bear-portrait.jpg": bear_portrait_svg,
}


def imagemagick():
    """ImageMagick's convert: Debian's own binary when present, else whatever PATH offers."""
    return "/usr/bin/convert" if Path("/usr/bin/convert").exists() else "convert"


def _rasterise(svg_text, w, h, png, tmp):
    src = tmp / (png.name + ".svg")
    src.write_text(svg_text, encoding="utf-8")
    subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-f", "png", "-o", str(png), str(src)], check=True)


def write_icon(out):
    icon = out / "images" / "app-icon" / "icon.png"
    icon.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="tesmor-media-") as tmp:
        _rasterise(icon_svg(), 1024, 1024, icon, Path(tmp))
    return [icon]


def write_picture(out, name):
    w, h = catalogue.AVATAR_PICTURES[name]
    target = out / "avatars" / name
    target.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="tesmor-media-") as tmp:
        png = Path(tmp) / (name + ".png")
        _rasterise(PICTURES[name](w, h), w, h, png, Path(tmp))
        subprocess.run([imagemagick(), str(png), "-background", "#000000", "-alpha", "remove", "-alpha", "off",
                        "-strip", "-colorspace", "sRGB", "-type", "TrueColor", "-interlace", "none",
                        "-sampling-factor", "2x2", "-quality", "90", f"jpeg:{target}"], check=True)
    return [target]
