"""Stroke data of the arcade face and its expansion into filled outlines.

Every glyph is a set of centre lines on a grid 4 units wide with the cap height at 6 units
(descenders reach -1). A stroke is a list of grid points; a stroke of one point is a dot, and a
stroke whose last point repeats its first is a closed loop. The same centre lines draw the
wordmark and the title art, so the face and the art always agree.
"""

import math

# Centre lines per character. Lower-case letters take their capital's glyph.
STROKES = {
    " ": [],
    "!": [[(2, 6), (2, 2)], [(2, 0)]],
    '"': [[(1, 6), (1, 4.5)], [(3, 6), (3, 4.5)]],
    "#": [[(1, 0), (1, 6)], [(3, 0), (3, 6)], [(0, 2), (4, 2)], [(0, 4), (4, 4)]],
    "$": [[(4, 5), (0, 5), (0, 3), (4, 3), (4, 1), (0, 1)], [(2, 6), (2, 0)]],
    "%": [[(0, 0), (4, 6)], [(0, 4.5), (0, 6), (1.5, 6), (1.5, 4.5), (0, 4.5)],
          [(2.5, 0), (2.5, 1.5), (4, 1.5), (4, 0), (2.5, 0)]],
    "&": [[(4, 0), (1, 4), (1, 6), (3, 6), (3, 4), (0, 2), (0, 0), (2.5, 0), (4, 2)]],
    "'": [[(2, 6), (2, 4.5)]],
    "(": [[(3, 6), (1.5, 4.5), (1.5, 1.5), (3, 0)]],
    ")": [[(1, 6), (2.5, 4.5), (2.5, 1.5), (1, 0)]],
    "*": [[(2, 1), (2, 5)], [(0, 2), (4, 4)], [(0, 4), (4, 2)]],
    "+": [[(2, 1), (2, 5)], [(0, 3), (4, 3)]],
    ",": [[(2, 0.5), (1.2, -1)]],
    "-": [[(0, 3), (4, 3)]],
    ".": [[(2, 0)]],
    "/": [[(0, 0), (4, 6)]],
    "0": [[(0, 0), (0, 6), (4, 6), (4, 0), (0, 0)], [(0, 0), (4, 6)]],
    "1": [[(1, 5), (2, 6), (2, 0)], [(1, 0), (3, 0)]],
    "2": [[(0, 6), (4, 6), (4, 3), (0, 3), (0, 0), (4, 0)]],
    "3": [[(0, 6), (4, 6), (4, 0), (0, 0)], [(1, 3), (4, 3)]],
    "4": [[(0, 6), (0, 3), (4, 3)], [(4, 6), (4, 0)]],
    "5": [[(4, 6), (0, 6), (0, 3), (4, 3), (4, 0), (0, 0)]],
    "6": [[(4, 6), (0, 6), (0, 0), (4, 0), (4, 3), (0, 3)]],
    "7": [[(0, 6), (4, 6), (4, 0)]],
    "8": [[(0, 0), (0, 6), (4, 6), (4, 0), (0, 0)], [(0, 3), (4, 3)]],
    "9": [[(4, 3), (0, 3), (0, 6), (4, 6), (4, 0), (0, 0)]],
    ":": [[(2, 1.5)], [(2, 4.5)]],
    ";": [[(2, 4.5)], [(2, 1.5), (1.2, -0.5)]],
    "<": [[(4, 6), (0, 3), (4, 0)]],
    "=": [[(0, 2), (4, 2)], [(0, 4), (4, 4)]],
    ">": [[(0, 6), (4, 3), (0, 0)]],
    "?": [[(0, 5), (1, 6), (3, 6), (4, 5), (4, 4), (2, 3), (2, 2)], [(2, 0)]],
    "@": [[(3, 2), (3, 4), (1, 4), (1, 2), (4, 2), (4, 6), (0, 6), (0, 0), (4, 0)]],
    "A": [[(0, 0), (0, 4), (2, 6), (4, 4), (4, 0)], [(0, 3), (4, 3)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)],
          [(3, 3), (4, 2), (4, 1), (3, 0), (0, 0)]],
    "C": [[(4, 0), (0, 0), (0, 6), (4, 6)]],
    "D": [[(0, 0), (0, 6), (2, 6), (4, 4), (4, 2), (2, 0), (0, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "F": [[(0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "G": [[(2, 2), (4, 2), (4, 0), (0, 0), (0, 6), (4, 6), (4, 4)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(0, 0), (4, 0)], [(2, 0), (2, 6)], [(0, 6), (4, 6)]],
    "J": [[(0, 2), (2, 0), (4, 0), (4, 6)]],
    "K": [[(0, 0), (0, 6)], [(4, 6), (0.6, 3), (4, 0)]],
    "L": [[(0, 6), (0, 0), (4, 0)]],
    "M": [[(0, 0), (0, 6), (2, 4), (4, 6), (4, 0)]],
    "N": [[(0, 0), (0, 6), (4, 0), (4, 6)]],
    "O": [[(0, 0), (0, 6), (4, 6), (4, 0), (0, 0)]],
    "P": [[(0, 0), (0, 6), (4, 6), (4, 3), (0, 3)]],
    "Q": [[(0, 0), (0, 6), (4, 6), (4, 2), (2, 0), (0, 0)], [(2, 2), (4, 0)]],
    "R": [[(0, 0), (0, 6), (4, 6), (4, 3), (0, 3)], [(1.2, 3), (4, 0)]],
    "S": [[(0, 0), (4, 0), (4, 3), (0, 3), (0, 6), (4, 6)]],
    "T": [[(0, 6), (4, 6)], [(2, 6), (2, 0)]],
    "U": [[(0, 6), (0, 0), (4, 0), (4, 6)]],
    "V": [[(0, 6), (2, 0), (4, 6)]],
    "W": [[(0, 6), (0, 0), (2, 2), (4, 0), (4, 6)]],
    "X": [[(0, 0), (4, 6)], [(0, 6), (4, 0)]],
    "Y": [[(0, 6), (2, 4), (4, 6)], [(2, 4), (2, 0)]],
    "Z": [[(0, 6), (4, 6), (0, 0), (4, 0)]],
    "[": [[(3, 6.5), (1.5, 6.5), (1.5, -0.5), (3, -0.5)]],
    "]": [[(1, 6.5), (2.5, 6.5), (2.5, -0.5), (1, -0.5)]],
    "^": [[(0, 3.5), (2, 6), (4, 3.5)]],
    "_": [[(0, -1), (4, -1)]],
    "{": [[(3, 6.5), (2, 6.5), (2, 3.5), (1, 3), (2, 2.5), (2, -0.5), (3, -0.5)]],
    "|": [[(2, -1), (2, 7)]],
    "}": [[(1, 6.5), (2, 6.5), (2, 3.5), (3, 3), (2, 2.5), (2, -0.5), (1, -0.5)]],
}

NOTDEF = [[(0, 0), (0, 6), (4, 6), (4, 0), (0, 0)]]


def characters():
    """The characters the face maps: U+0020..U+007D without the backslash and the grave accent."""
    return [chr(c) for c in range(0x20, 0x7E) if c not in (0x5C, 0x60)]


def strokes_for(ch):
    return STROKES[ch.upper() if "a" <= ch <= "z" else ch]


def _unit(v):
    length = math.hypot(v[0], v[1])
    return (v[0] / length, v[1] / length)


def _left(u):
    return (-u[1], u[0])


def _add(p, v, k=1.0):
    return (p[0] + v[0] * k, p[1] + v[1] * k)


def _arc(c, r, a0, sweep):
    """Points of a circular arc as quadratic pieces of at most 45 degrees, after the start point.

    Returns (x, y, on_curve) triples ending on the arc's end point."""
    pieces = max(1, math.ceil(abs(sweep) / (math.pi / 4) - 1e-9))
    step = sweep / pieces
    reach = r / math.cos(step / 2)
    out = []
    for k in range(pieces):
        mid = a0 + step * (k + 0.5)
        end = a0 + step * (k + 1)
        out.append((c[0] + reach * math.cos(mid), c[1] + reach * math.sin(mid), False))
        out.append((c[0] + r * math.cos(end), c[1] + r * math.sin(end), True))
    return out


def _angle(v):
    return math.atan2(v[1], v[0])


def _side(points, d, closed):
    """The offset at distance d on the left of a centre line, with round outer joins."""
    n = len(points)
    segs = n if closed else n - 1
    dirs = [_unit((points[(i + 1) % n][0] - points[i][0], points[(i + 1) % n][1] - points[i][1]))
            for i in range(segs)]
    out = []
    if not closed:
        out.append((*_add(points[0], _left(dirs[0]), d), True))
    first, last = (0, n) if closed else (1, n - 1)
    for i in range(first, last):
        u_in, u_out = dirs[i - 1], dirs[i % segs]
        n_in, n_out = _left(u_in), _left(u_out)
        cross = u_in[0] * u_out[1] - u_in[1] * u_out[0]
        dot = u_in[0] * u_out[0] + u_in[1] * u_out[1]
        p = points[i]
        if abs(cross) < 1e-9 and dot > 0:
            out.append((*_add(p, n_out, d), True))
        elif cross > 0:
            # Inner side of a left turn: where the two offset edges meet.
            k = d / (1 + n_in[0] * n_out[0] + n_in[1] * n_out[1])
            out.append((p[0] + (n_in[0] + n_out[0]) * k, p[1] + (n_in[1] + n_out[1]) * k, True))
        else:
            # Outer side of a right turn: a round join, clockwise around the vertex.
            out.append((*_add(p, n_in, d), True))
            sweep = _angle(n_out) - _angle(n_in)
            while sweep > 0:
                sweep -= 2 * math.pi
            out.extend(_arc(p, d, _angle(n_in), sweep))
    if not closed:
        out.append((*_add(points[-1], _left(dirs[-1]), d), True))
    return out


def _area(contour):
    s = 0.0
    for i, (x0, y0, _) in enumerate(contour):
        x1, y1, _ = contour[(i + 1) % len(contour)]
        s += x0 * y1 - x1 * y0
    return s / 2


def _oriented(contour, clockwise):
    """The contour turned to the asked direction, starting on an on-curve point."""
    if (_area(contour) < 0) != clockwise:
        contour = contour[::-1]
    start = next(i for i, p in enumerate(contour) if p[2])
    return contour[start:] + contour[:start]


def expand(stroke, d):
    """Closed filled contours covering one stroke of half-width d (coordinates in output units).

    Outer contours run clockwise and holes counter-clockwise (TrueType's convention with y up),
    so the strokes of one glyph may overlap and still fill as their union."""
    pts = [stroke[0]]
    for p in stroke[1:]:
        if p != pts[-1]:
            pts.append(p)
    closed = len(pts) > 2 and pts[0] == pts[-1]
    if closed:
        pts = pts[:-1]
    if len(pts) == 1:
        c = pts[0]
        circle = [(c[0] + d, c[1], True)] + _arc(c, d, 0.0, -2 * math.pi)[:-1]
        return [_oriented(circle, True)]
    if closed:
        a = _side(pts, d, True)
        b = _side(pts[::-1], d, True)
        outer, inner = (a, b) if abs(_area(a)) > abs(_area(b)) else (b, a)
        return [_oriented(outer, True), _oriented(inner, False)]
    fwd = _side(pts, d, False)
    back = _side(pts[::-1], d, False)
    u_end = _unit((pts[-1][0] - pts[-2][0], pts[-1][1] - pts[-2][1]))
    u_start = _unit((pts[0][0] - pts[1][0], pts[0][1] - pts[1][1]))
    cap_end = _arc(pts[-1], d, _angle(_left(u_end)), -math.pi)
    cap_start = _arc(pts[0], d, _angle(_left(u_start)), -math.pi)
    # Each cap ends on the first point of the side that follows it.
    contour = fwd + cap_end[:-1] + back + cap_start[:-1]
    return [_oriented(contour, True)]
