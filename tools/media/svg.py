"""A small writer of line-art SVG documents with stable output."""

import math

ART_BOX = "0 0 283.4 283.4"
LINE = "fill:none;stroke:#000000;stroke-miterlimit:10;"


def num(v):
    """Two decimals at most, no trailing zeros, no negative zero."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pts(points):
    return " ".join(f"{num(x)},{num(y)}" for x, y in points)


def quad_path(contour):
    """Path data of a closed contour of (x, y, on_curve) points, quadratic between on-points."""
    out = [f"M{num(contour[0][0])} {num(contour[0][1])}"]
    offs = []
    for x, y, on in contour[1:] + [contour[0]]:
        if not on:
            offs.append((x, y))
            continue
        if not offs:
            out.append(f"L{num(x)} {num(y)}")
        else:
            # Consecutive control points have their on-curve point halfway between them.
            for i, (cx, cy) in enumerate(offs):
                if i + 1 < len(offs):
                    ex, ey = (cx + offs[i + 1][0]) / 2, (cy + offs[i + 1][1]) / 2
                else:
                    ex, ey = x, y
                out.append(f"Q{num(cx)} {num(cy)} {num(ex)} {num(ey)}")
            offs = []
    out.append("Z")
    return "".join(out)


def polar(cx, cy, r, deg):
    """A point at angle deg (clockwise from straight up, as on screen) and distance r."""
    a = math.radians(deg)
    return (cx + r * math.sin(a), cy - r * math.cos(a))


def star(cx, cy, outer, inner, points, rotate=0.0):
    out = []
    for k in range(points * 2):
        r = outer if k % 2 == 0 else inner
        out.append(polar(cx, cy, r, rotate + 180.0 * k / points))
    return out


def arc_path(cx, cy, r, deg0, deg1):
    """An open circular arc from deg0 to deg1 (clockwise, degrees as in polar)."""
    x0, y0 = polar(cx, cy, r, deg0)
    x1, y1 = polar(cx, cy, r, deg1)
    large = 1 if (deg1 - deg0) % 360 > 180 else 0
    return f"M{num(x0)} {num(y0)}A{num(r)} {num(r)} 0 {large} 1 {num(x1)} {num(y1)}"


class Svg:
    def __init__(self, view_box=ART_BOX, width=None, height=None, classes=None):
        self.view_box = view_box
        self.width = width
        self.height = height
        self.classes = dict(classes) if classes is not None else {"st0": LINE}
        self.body = []
        self.depth = 1

    def _el(self, tag, attrs, cls):
        parts = [tag]
        if cls:
            parts.append(f'class="{cls}"')
        for k, v in attrs.items():
            if v is None:
                continue
            parts.append(f'{k}="{num(v) if isinstance(v, (int, float)) else v}"')
        self.body.append("  " * self.depth + "<" + " ".join(parts) + "/>")

    def open_group(self, transform=None, cls=None, ident=None):
        attrs = []
        if ident:
            attrs.append(f'id="{ident}"')
        if cls:
            attrs.append(f'class="{cls}"')
        if transform:
            attrs.append(f'transform="{transform}"')
        self.body.append("  " * self.depth + "<g" + "".join(" " + a for a in attrs) + ">")
        self.depth += 1

    def close_group(self):
        self.depth -= 1
        self.body.append("  " * self.depth + "</g>")

    def line(self, x1, y1, x2, y2, cls="st0", **attrs):
        self._el("line", {"x1": x1, "y1": y1, "x2": x2, "y2": y2, **attrs}, cls)

    def polyline(self, points, cls="st0", **attrs):
        self._el("polyline", {"points": pts(points), **attrs}, cls)

    def polygon(self, points, cls="st0", **attrs):
        self._el("polygon", {"points": pts(points), **attrs}, cls)

    def path(self, d, cls="st0", **attrs):
        self._el("path", {"d": d, **attrs}, cls)

    def circle(self, cx, cy, r, cls="st0", **attrs):
        self._el("circle", {"cx": cx, "cy": cy, "r": r, **attrs}, cls)

    def ellipse(self, cx, cy, rx, ry, cls="st0", **attrs):
        self._el("ellipse", {"cx": cx, "cy": cy, "rx": rx, "ry": ry, **attrs}, cls)

    def rect(self, x, y, w, h, cls="st0", **attrs):
        self._el("rect", {"x": x, "y": y, "width": w, "height": h, **attrs}, cls)

    def text(self):
        head = ['<?xml version="1.0" encoding="UTF-8"?>']
        size = ""
        if self.width is not None:
            size = f' width="{num(self.width)}px" height="{num(self.height)}px"'
        head.append(f'<svg version="1.1" xmlns="http://www.w3.org/2000/svg" x="0px" y="0px"'
                    f' viewBox="{self.view_box}"{size} xml:space="preserve">')
        if self.classes:
            rules = "\n".join(f"\t.{k}{{{v}}}" for k, v in self.classes.items())
            head.append(f'<style type="text/css">\n{rules}\n</style>')
        return "\n".join(head + self.body + ["</svg>", ""])
