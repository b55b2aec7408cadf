"""The line art under /images/: pieces, indicators, effect stars, icons, wordmark and title art.

All drawings follow one convention: every shape an unfilled stroke on a 283.4 square view box,
so that the game can restyle the strokes and still show the whole picture."""

import svg
from strokefont import strokes_for
from svg import Svg, polar, star

C = 141.7  # centre of the 283.4 box
WHITE, YELLOW, MAGENTA, CYAN, BLUE, GREY = "#FFFFFF", "#FFFF00", "#FF00FF", "#00FFFF", "#0000FF", "#5D5D5D"


def line_class(colour="#000000", width=None, extra=""):
    w = f"stroke-width:{width};" if width is not None else ""
    return f"fill:none;stroke:{colour};{w}stroke-miterlimit:10;{extra}"


ROUND = "stroke-linecap:round;stroke-linejoin:round;"


def text_strokes(text, x0, baseline, unit, gap):
    """Centre lines of text in the arcade face, on screen (y down)."""
    out = []
    advance = 4 * unit + gap
    for i, ch in enumerate(text):
        for stroke in strokes_for(ch):
            out.append([(x0 + i * advance + gx * unit, baseline - gy * unit) for gx, gy in stroke])
    return out


def text_width(text, unit, gap):
    return len(text) * (4 * unit + gap) - gap


def draw_strokes(doc, strokes, cls, dx=0.0, dy=0.0):
    for s in strokes:
        moved = [(x + dx, y + dy) for x, y in s]
        if len(moved) == 1:
            doc.circle(moved[0][0], moved[0][1], 0.6, cls=cls)
        elif moved[0] == moved[-1] and len(moved) > 2:
            doc.polygon(moved[:-1], cls=cls)
        else:
            doc.polyline(moved, cls=cls)


# --- pieces ----------------------------------------------------------------------------------

def bear():
    """A round, bear-headed ship: ears as pods, eyes as the cockpit, twin thrusters below."""
    d = Svg()
    d.circle(C, 150, 82)
    d.circle(82, 84, 27)
    d.circle(201.4, 84, 27)
    d.circle(82, 84, 13)
    d.circle(201.4, 84, 13)
    d.circle(112, 132, 11)
    d.circle(171.4, 132, 11)
    d.ellipse(C, 178, 32, 24)
    d.path("M130.7 168h22l-11 12z")
    d.path("M141.7 180v10M126 196q15.7 10 31.4 0")
    d.polyline([(106, 226), (98, 256), (124, 256), (120, 230)])
    d.polyline([(163.4, 230), (159.4, 256), (185.4, 256), (177.4, 226)])
    return d


def dragon():
    """A winged dragon seen from above, head forward (up), tail curling behind."""
    d = Svg()
    d.polygon([(C, 22), (154, 44), (150, 62), (133.4, 62), (129.4, 44)])
    d.polyline([(133, 34), (114, 16)])
    d.polyline([(150.4, 34), (169.4, 16)])
    d.circle(135.7, 44, 3.5)
    d.circle(147.7, 44, 3.5)
    d.path("M133.4 62C126 100 128 160 141.7 214C155.4 160 157.4 100 150 62")
    wing_l = [(130, 92), (84, 70), (40, 80), (14, 116), (40, 112), (50, 132), (72, 122), (84, 146), (104, 132), (129, 140)]
    d.polyline(wing_l)
    d.polyline([(2 * C - x, y) for x, y in wing_l])
    d.polyline([(84, 70), (72, 122)])
    d.polyline([(2 * C - 84, 70), (2 * C - 72, 122)])
    d.polyline([(40, 80), (50, 132)])
    d.polyline([(2 * C - 40, 80), (2 * C - 50, 132)])
    d.path("M141.7 214C142 236 168 240 176 256 182 268 168 276 156 270")
    d.polygon([(156, 270), (146, 262), (148, 276)])
    for y in (100, 122, 144, 166):
        d.polyline([(136, y), (C, y - 8), (147.4, y)])
    return d


def judge():
    """A judge in a curled wig, with the gavel raised beside."""
    d = Svg()
    d.path("M86 118C86 60 112 34 141.7 34S197.4 60 197.4 118")
    for y in (96, 126, 156, 186):
        d.circle(84, y, 15)
        d.circle(199.4, y, 15)
    d.ellipse(C, 128, 40, 50)
    d.path("M114 112q8-6 16 0M153.4 112q8-6 16 0")
    d.circle(122, 120, 4)
    d.circle(161.4, 120, 4)
    d.path("M141.7 124v20h-6")
    d.line(126, 156, 157.4, 156)
    d.path("M94 206L141.7 190L189.4 206L206 262H77.4Z")
    d.polyline([(141.7, 190), (141.7, 262)])
    d.polygon([(141.7, 196), (132, 210), (151.4, 210)])
    d.rect(214, 168, 48, 22, transform="rotate(-35 238 179)")
    d.line(226, 200, 198, 250)
    d.line(206, 262, 264, 262)
    return d


def cruiser():
    """A cruiser from above: a long pointed hull, bridge amidships, turrets fore and aft."""
    d = Svg()
    d.polygon([(C, 10), (176, 60), (186, 120), (186, 236), (176, 266), (107.4, 266), (97.4, 236), (97.4, 120), (107.4, 60)])
    d.polygon([(C, 30), (166, 70), (172, 120), (172, 230), (164, 252), (119.4, 252), (111.4, 230), (111.4, 120), (117.4, 70)])
    d.line(C, 30, C, 64)
    d.rect(121.7, 128, 40, 56)
    d.rect(129.7, 138, 24, 24)
    d.line(121.7, 170, 161.7, 170)
    for cy, up in ((92, True), (212, False)):
        d.circle(C, cy, 15)
        y2 = cy - 40 if up else cy + 40
        d.line(136.7, cy + (-12 if up else 12), 136.7, y2)
        d.line(146.7, cy + (-12 if up else 12), 146.7, y2)
    for x in (100, 183.4):
        for y in (150, 176, 202):
            d.circle(x, y, 4)
    for x in (122, 141.7, 161.4):
        d.line(x, 266, x, 278)
    return d


def cannon():
    """A field cannon: a tapered barrel raised on a wheeled carriage, shot stacked beside."""
    d = Svg()
    d.polygon([(58, 176), (226, 84), (236, 104), (72, 202)])
    d.polygon([(222, 76), (238, 68), (252, 96), (238, 108)])
    d.line(120, 150, 136, 176)
    d.line(170, 122, 184, 148)
    d.circle(54, 196, 12)
    d.circle(112, 198, 44)
    d.circle(112, 198, 10)
    for k in range(8):
        x0, y0 = polar(112, 198, 10, k * 45)
        x1, y1 = polar(112, 198, 42, k * 45)
        d.line(x0, y0, x1, y1)
    d.polyline([(40, 248), (150, 248), (190, 200)])
    for cx, cy in ((206, 256), (236, 256), (221, 230)):
        d.circle(cx, cy, 13)
    d.line(16, 270, 267.4, 270)
    return d


def bear_old():
    """The first bear: a plain bear face on the older 1419 box."""
    d = Svg(view_box="0 0 1419 1419", classes={"st0": line_class("#000000", 5)})
    d.circle(709.5, 760, 430)
    d.circle(370, 360, 150)
    d.circle(1049, 360, 150)
    d.circle(370, 360, 80)
    d.circle(1049, 360, 80)
    d.ellipse(560, 650, 46, 60)
    d.ellipse(859, 650, 46, 60)
    d.circle(575, 630, 14)
    d.circle(874, 630, 14)
    d.ellipse(709.5, 900, 200, 150)
    d.path("M640 840Q709.5 800 779 840Q760 900 709.5 910Q659 900 640 840Z")
    d.path("M709.5 910V980M600 990Q655 1060 709.5 980Q764 1060 819 990")
    d.path("M420 520Q470 460 540 470M999 520Q949 460 879 470")
    d.path("M330 1040Q400 1180 560 1230M1089 1040Q1019 1180 859 1230")
    return d


# --- indicators and effect art ---------------------------------------------------------------

def highlight():
    """The selection ring: a double circle with ticks and corner brackets."""
    d = Svg()
    d.circle(C, C, 122)
    d.circle(C, C, 108)
    for k in range(12):
        x0, y0 = polar(C, C, 108, k * 30)
        x1, y1 = polar(C, C, 94, k * 30)
        d.line(x0, y0, x1, y1)
    for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        x, y = C - sx * 134, C - sy * 134
        d.polyline([(x, y + sy * 30), (x, y), (x + sx * 30, y)])
    return d


def vestraindicator():
    """The carrier ring: a broken ring of twelve arcs between two thin circles, with four marks."""
    d = Svg()
    d.circle(C, C, 132)
    d.circle(C, C, 100)
    for k in range(12):
        d.path(svg.arc_path(C, C, 116, k * 30 + 4, k * 30 + 24))
    for k in range(4):
        tip = polar(C, C, 138, k * 90 + 45)
        left = polar(C, C, 126, k * 90 + 40)
        inner = polar(C, C, 114, k * 90 + 45)
        right = polar(C, C, 126, k * 90 + 50)
        d.polygon([tip, left, inner, right])
    return d


def killindicator():
    """The capture mark: a crosshair."""
    d = Svg()
    d.circle(C, C, 76)
    d.circle(C, C, 30)
    for k in range(4):
        x0, y0 = polar(C, C, 44, k * 90)
        x1, y1 = polar(C, C, 112, k * 90)
        d.line(x0, y0, x1, y1)
    d.line(C - 6, C, C + 6, C)
    d.line(C, C - 6, C, C + 6)
    return d


def supernova():
    """An eight-point burst under a carrier on the hub."""
    d = Svg()
    d.polygon(star(C, C, 132, 54, 8))
    d.circle(C, C, 34)
    for k in range(8):
        x0, y0 = polar(C, C, 60, k * 45 + 22.5)
        x1, y1 = polar(C, C, 90, k * 45 + 22.5)
        d.line(x0, y0, x1, y1)
    return d


def superstar():
    """An eight-point star, doubled, under a piece carrying both Vestras."""
    d = Svg()
    d.polygon(star(C, C, 136, 64, 8))
    d.polygon(star(C, C, 96, 46, 8, rotate=22.5))
    d.circle(C, C, 24)
    d.circle(C, C, 12)
    return d


def supernovaattack():
    """The supernova attack's arrow, pointing up with its tip at the top edge."""
    d = Svg()
    d.line(C, 14, C, 272)
    d.polyline([(92, 74), (C, 10), (191.4, 74)])
    d.polyline([(110, 96), (C, 56), (173.4, 96)])
    d.line(118, 272, 165.4, 272)
    return d


def superstarattack():
    """The superstar move's arrow: twin shafts under a star-tipped head, pointing up."""
    d = Svg()
    d.polygon([(C, 8), (206, 84), (160, 72), (160, 270), (123.4, 270), (123.4, 72), (77.4, 84)])
    d.line(C, 40, C, 250)
    d.polygon(star(C, 60, 12, 5, 4))
    d.polyline([(96, 128), (123.4, 108)])
    d.polyline([(187.4, 128), (160, 108)])
    return d


def _sierpinski(top, size, depth, out):
    if depth == 0:
        h = size * 0.8660254
        out.append([top, (top[0] - size / 2, top[1] + h), (top[0] + size / 2, top[1] + h)])
        return
    h = size * 0.8660254 / 2
    _sierpinski(top, size / 2, depth - 1, out)
    _sierpinski((top[0] - size / 4, top[1] + h), size / 2, depth - 1, out)
    _sierpinski((top[0] + size / 4, top[1] + h), size / 2, depth - 1, out)


def vestra_ups():
    """The Vestra token, variant "ups": up-pointing triangles, white-filled under black strokes."""
    d = Svg(classes={
        "st0": "fill:#FFFFFF;stroke:#000000;stroke-miterlimit:10;",
        "st1": "fill:#FFFFFF;stroke:#000000;stroke-width:2;stroke-miterlimit:10;",
    })
    d.circle(C, C, 134, cls="st1")
    d.circle(C, C, 122)
    tris = []
    _sierpinski((C, 36), 200, 4, tris)
    for t in tris:
        d.polygon(t)
    return d


def vestra_downs():
    """The Vestra token, variant "downs": a down-pointing triangle of triangles, outline only."""
    d = Svg()
    d.circle(C, C, 134)
    d.circle(C, C, 122)
    big = [(C - 100, 86), (C + 100, 86), (C, 259.2)]
    d.polygon(big)
    mids = [(C, 86), (C - 50, 172.6), (C + 50, 172.6)]
    d.polygon(mids)
    d.polygon([(C - 50, 86), (C - 75, 129.3), (C - 25, 129.3)])
    d.polygon([(C + 50, 86), (C + 25, 129.3), (C + 75, 129.3)])
    d.polygon([(C, 172.6), (C - 25, 215.9), (C + 25, 215.9)])
    return d


def gamestart_star():
    """The game-start star: five points inside a pentagon glow, rays beyond each point."""
    d = Svg()
    d.polygon(star(C, 148, 120, 48, 5))
    d.polygon(star(C, 148, 70, 28, 5))
    d.polygon([polar(C, 148, 40, k * 72 + 36) for k in range(5)])
    for k in range(5):
        x0, y0 = polar(C, 148, 126, k * 72)
        x1, y1 = polar(C, 148, 140, k * 72)
        d.line(x0, y0, x1, y1)
    return d


def endgame_star():
    """The end-game star, stroked in yellow at width 6."""
    d = Svg(classes={"st0": line_class("#ffee00", 6, "stroke-linejoin:round;")})
    d.polygon(star(C, C, 124, 50, 6))
    d.circle(C, C, 26)
    return d


# --- interface icons -------------------------------------------------------------------------

def _sword(d, angle):
    d.open_group(transform=f"rotate({angle} {C} {C})")
    d.polygon([(C, 18), (150, 36), (150, 186), (133.4, 186), (133.4, 36)])
    d.line(C, 40, C, 180)
    d.path("M104 186h75.4q6 0 6 6t-6 6h-75.4q-6 0-6-6t6-6z")
    d.rect(134.7, 198, 14, 44)
    d.circle(C, 252, 11)
    d.close_group()


def challenge():
    """Crossed swords."""
    d = Svg()
    _sword(d, -42)
    _sword(d, 42)
    return d


def watch():
    """An eye, for watching a game."""
    d = Svg()
    d.path("M22 141.7Q141.7 22 261.4 141.7Q141.7 261.4 22 141.7Z")
    d.circle(C, C, 50)
    d.circle(C, C, 22)
    d.circle(152, 130, 7)
    for k in (-2, -1, 0, 1, 2):
        x0, y0 = polar(C, 200, 118, k * 18)
        x1, y1 = polar(C, 200, 140, k * 18)
        d.line(x0, y0, x1, y1)
    return d


def blocked():
    """A circle struck through by a diagonal bar."""
    d = Svg()
    d.circle(C, C, 112)
    d.line(62.5, 62.5, 220.9, 220.9)
    return d


def notify():
    """A speech bubble with an exclamation mark: the opponent wrote during the game."""
    d = Svg()
    d.path("M50 40H233.4Q258 40 258 64V170Q258 194 233.4 194H118L68 246L80 194H50Q26 194 26 170V64Q26 40 50 40Z")
    d.polyline([(C, 66), (C, 140)])
    d.circle(C, 166, 8)
    d.circle(C, 166, 2)
    return d


def panel_arrow():
    """The panel-collapse arrow: three nested chevrons."""
    d = Svg()
    for k in range(3):
        x = 176 - k * 36
        d.polyline([(x + 40, 44), (x - 56, C), (x + 40, 239.4)])
    return d


def discord():
    """The social link: a chat-bubble game pad with two eyes."""
    d = Svg()
    d.path("M70 70Q141.7 44 213.4 70Q250 124 244 200Q220 226 190 232L178 210Q141.7 220 105.4 210L93.4 232Q63.4 226 39.4 200Q33.4 124 70 70Z")
    d.path("M98 86Q141.7 72 185.4 86")
    d.path("M86 200Q141.7 226 197.4 200")
    d.ellipse(108, 150, 18, 21)
    d.ellipse(175.4, 150, 18, 21)
    d.circle(112, 146, 5)
    d.circle(179.4, 146, 5)
    return d


# --- wordmark, logo, title art ---------------------------------------------------------------

def wordmark():
    """TESMOR ONLINE in the arcade face: white strokes on a 293 x 38 strip."""
    text, unit, gap = "TESMOR ONLINE", 4.0, 6.4
    width = text_width(text, unit, gap)
    d = Svg(view_box="0 0 293 38", classes={"st0": line_class(WHITE, 2.4, ROUND),
                                              "st1": line_class(WHITE, 0.8, ROUND)})
    strokes = text_strokes(text, (293 - width) / 2, 31, unit, gap)
    draw_strokes(d, strokes, "st0")
    d.line(4, 36, 289, 36, cls="st1")
    d.line(4, 2, 289, 2, cls="st1")
    return d


def logo():
    """The board as an emblem: five rings, six spokes and a star at the hub, in grey."""
    d = Svg(view_box="-6 -6 295.4 295.4", classes={"st0": line_class(GREY, 3, ROUND),
                                                   "st1": line_class(GREY, 1.5, ROUND)})
    for k, r in enumerate((140, 112, 86, 60, 36)):
        d.circle(C, C, r, cls="st0" if k % 2 == 0 else "st1")
    for k in range(6):
        x0, y0 = polar(C, C, 36, k * 60)
        x1, y1 = polar(C, C, 140, k * 60)
        d.line(x0, y0, x1, y1, cls="st1")
    for k in range(6):
        for r in (60, 112):
            x, y = polar(C, C, r, k * 60 + 30)
            d.circle(x, y, 6, cls="st0")
    d.polygon(star(C, C, 26, 10, 4), cls="st0")
    return d


def _title(view_box, rows, colours, offsets, width):
    classes = {f"st{i}": line_class(c, width, ROUND) for i, c in enumerate(colours)}
    d = Svg(view_box=view_box, classes=classes)
    for text, x0, baseline, unit, gap in rows:
        strokes = text_strokes(text, x0, baseline, unit, gap)
        for i, (dx, dy) in enumerate(offsets):
            d.open_group(cls=None, ident=f"{text.lower().replace(' ', '-')}-{i}")
            draw_strokes(d, strokes, f"st{i}", dx, dy)
            d.close_group()
    return d


def _centred(text, unit, gap, baseline, box=283.4, x_origin=0.0):
    return (text, x_origin + (box - text_width(text, unit, gap)) / 2, baseline, unit, gap)


def tesmor_text_logo():
    """TESMOR over its colour ghosts: white on top of yellow, magenta and cyan."""
    return _title(svg.ART_BOX, [_centred("TESMOR", 7.8, 12.5, 166)],
                  [CYAN, MAGENTA, YELLOW, WHITE], [(-4, 3), (4, -3), (2, 3), (0, 0)], 3)


def title_colour():
    """TESMOR ONLINE in two rows, split into yellow, magenta, cyan and blue passes."""
    return _title(svg.ART_BOX, [_centred("TESMOR", 7.8, 12.5, 136), _centred("ONLINE", 5.6, 9, 196)],
                  [BLUE, CYAN, MAGENTA, YELLOW], [(3, 4), (-3, 2), (2, -2), (0, 0)], 3)


def title_colour2():
    """The title on a 32-unit strip, in three colours."""
    return _title("0 119 283.4 32", [_centred("TESMOR ONLINE", 3.4, 5.4, 145.5)],
                  [MAGENTA, CYAN, YELLOW], [(-1.2, 0.8), (1.2, -0.8), (0, 0)], 1.6)


IMAGES = {
    "bear/bear.svg": bear,
    "bear/newbear.svg": bear,
    "bear/bear_old.svg": bear_old,
    "dragon/dragon.svg": dragon,
    "judge/judge.svg": judge,
    "cruiser/cruiser.svg": cruiser,
    "cannon/cannon.svg": cannon,
    "highlight/highlight.svg": highlight,
    "vestraindicator/vestraindicator.svg": vestraindicator,
    "killindicator/killindicator.svg": killindicator,
    "supernova/supernova.svg": supernova,
    "supernovaattack/supernovaattack.svg": supernovaattack,
    "superstar/superstar.svg": superstar,
    "superstarattack/superstarattack.svg": superstarattack,
    "vestra/vestra_ups.svg": vestra_ups,
    "vestra/vestra_downs.svg": vestra_downs,
    "gamestart-star/star.svg": gamestart_star,
    "endgame-star/star.svg": endgame_star,
    "lobby-icons/challenge.svg": challenge,
    "lobby-icons/watch.svg": watch,
    "lobby-icons/blocked.svg": blocked,
    "chat-notify/notify.svg": notify,
    "panel-toggle/arrow.svg": panel_arrow,
    "socials/discord.svg": discord,
    "splash/tesmor-online-text.svg": wordmark,
    "splash/logo.svg": logo,
    "tesmor-text-logo.svg": tesmor_text_logo,
    "title_colour.svg": title_colour,
    "title_colour2.svg": title_colour2,
}


def write(out):
    written = []
    for rel, draw in IMAGES.items():
        path = out / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(draw().text(), encoding="utf-8")
        written.append(path)
    return written
