"""Player avatars: line-art portraits on the 283.4 box, one in grey, the rest in black."""

from art import GREY, line_class
from svg import Svg, polar, star

import catalogue


def pilot(d):
    """A pilot in a flight helmet with a visor and a headset."""
    d.path("M62 150C62 86 98 46 141.7 46S221.4 86 221.4 150V176H62Z")
    d.path("M78 124Q141.7 96 205.4 124L198 166Q141.7 180 85.4 166Z")
    d.path("M96 132Q120 122 140 124")
    d.rect(46, 138, 18, 46, rx=6)
    d.rect(219.4, 138, 18, 46, rx=6)
    d.path("M64 176Q70 214 108 222")
    d.circle(112, 222, 6)
    d.line(141.7, 46, 141.7, 24)
    d.circle(141.7, 20, 5)
    d.path("M100 176Q141.7 206 183.4 176")
    d.path("M30 270Q40 222 100 212M253.4 270Q243.4 222 183.4 212")
    d.polygon(star(141.7, 250, 14, 6, 5))


def robot1(d):
    """A robot: a box head with round eyes, a grille for a mouth, bolts and an antenna."""
    d.rect(66, 60, 151.4, 128, rx=16)
    d.rect(82, 76, 119.4, 96, rx=8)
    d.circle(114, 114, 16)
    d.circle(169.4, 114, 16)
    d.circle(114, 114, 5)
    d.circle(169.4, 114, 5)
    for k in range(6):
        x = 104 + k * 15
        d.line(x, 146, x, 162)
    d.rect(96, 144, 91.4, 20)
    d.line(141.7, 60, 141.7, 30)
    d.circle(141.7, 24, 7)
    d.rect(50, 104, 16, 36)
    d.rect(217.4, 104, 16, 36)
    d.rect(120, 188, 43.4, 18)
    d.path("M40 274V236Q40 206 70 206H213.4Q243.4 206 243.4 236V274")
    for x in (80, 203.4):
        d.circle(x, 240, 6)
    d.rect(118, 226, 47.4, 30)


def alien(d):
    """A grey alien: a tall domed head, wide slanted eyes, two antennae."""
    d.path("M141.7 40C204 40 226 92 218 140C210 192 170 238 141.7 238S73.4 192 65.4 140C57.4 92 79.4 40 141.7 40Z")
    d.path("M86 128Q110 112 132 140Q118 168 94 158Q80 148 86 128Z")
    d.path("M197.4 128Q173.4 112 151.4 140Q165.4 168 189.4 158Q203.4 148 197.4 128Z")
    d.path("M128 200Q141.7 208 155.4 200")
    d.line(136, 176, 136, 180)
    d.line(147.4, 176, 147.4, 180)
    d.path("M112 48Q96 20 80 14")
    d.path("M171.4 48Q187.4 20 203.4 14")
    d.circle(78, 12, 6)
    d.circle(205.4, 12, 6)
    d.path("M96 250Q141.7 274 187.4 250")


def fox(d):
    """A fox's face: pointed ears, a narrow muzzle, whiskers."""
    d.polygon([(56, 40), (112, 96), (70, 128)])
    d.polygon([(227.4, 40), (171.4, 96), (213.4, 128)])
    d.polygon([(68, 60), (96, 94), (76, 108)])
    d.polygon([(215.4, 60), (187.4, 94), (207.4, 108)])
    d.path("M70 128Q60 170 96 196L141.7 254L187.4 196Q223.4 170 213.4 128Q190 92 141.7 92T70 128Z")
    d.path("M86 176Q112 170 124 200M197.4 176Q171.4 170 159.4 200")
    d.path("M104 146Q114 136 126 146Q114 152 104 146Z")
    d.path("M179.4 146Q169.4 136 157.4 146Q169.4 152 179.4 146Z")
    d.polygon([(132, 234), (151.4, 234), (141.7, 246)])
    for dy in (-6, 6):
        d.line(120, 228 + dy, 80, 224 + dy * 2)
        d.line(163.4, 228 + dy, 203.4, 224 + dy * 2)


def owl(d):
    """An owl: ear tufts, ringed eyes, a hooked beak, folded wings, a perch."""
    d.path("M70 80L90 40L118 66Q141.7 58 165.4 66L193.4 40L213.4 80Q236 140 214 200Q190 246 141.7 246S93.4 246 69.4 200Q47.4 140 70 80Z")
    for cx in (106, 177.4):
        d.circle(cx, 112, 30)
        d.circle(cx, 112, 18)
        d.circle(cx, 112, 7)
    d.polygon([(132, 138), (151.4, 138), (141.7, 166)])
    d.path("M72 150Q96 196 126 212M211.4 150Q187.4 196 157.4 212")
    for k in range(3):
        y = 180 + k * 16
        d.path(f"M{126 - k * 4} {y}q15.7 10 31.4 0")
    d.line(40, 256, 243.4, 256)
    for x in (118, 165.4):
        d.polyline([(x - 10, 256), (x, 244), (x + 10, 256)])


def knight(d):
    """A knight's great helm with a slit visor, breathing holes and a plume."""
    d.path("M74 250V120Q74 60 141.7 52Q209.4 60 209.4 120V250Z")
    d.line(74, 138, 209.4, 138)
    d.line(74, 156, 209.4, 156)
    d.line(141.7, 52, 141.7, 138)
    d.line(141.7, 156, 141.7, 250)
    for k in range(4):
        for side in (-1, 1):
            d.circle(141.7 + side * (24 + k * 14), 196, 3.5)
    d.path("M141.7 52Q150 20 190 16Q170 30 178 44Q160 36 152 56")
    d.path("M60 250H223.4V270H60Z")


def wizard(d):
    """A wizard: a tall starred hat, bushy brows, a long pointed beard."""
    d.path("M60 126Q141.7 150 223.4 126Q200 110 176 112L150 18Q120 60 106 112Q82 110 60 126Z")
    for cx, cy, r in ((132, 58, 8), (152, 84, 6), (124, 94, 5), (172, 102, 7), (112, 72, 4)):
        d.polygon(star(cx, cy, r, r * 0.4, 5))
    for cx, cy in ((160, 46), (140, 106), (186, 118)):
        d.circle(cx, cy, 2)
    d.path("M96 130Q92 170 110 186M187.4 130Q191.4 170 173.4 186")
    d.path("M104 146Q118 136 132 146M151.4 146Q165.4 136 179.4 146")
    d.circle(118, 158, 5)
    d.circle(165.4, 158, 5)
    d.path("M136 166Q141.7 182 147.4 166")
    zig = [(104, 186)]
    for k in range(1, 9):
        t = k / 8
        x = 104 + (141.7 - 104) * t
        y = 186 + 84 * t
        zig.append((x - (6 if k % 2 else -6), y))
    zig.append((141.7, 272))
    for k in range(8, 0, -1):
        t = k / 8
        x = 179.4 - (179.4 - 141.7) * t
        y = 186 + 84 * t
        zig.append((x + (6 if k % 2 else -6), y))
    zig.append((179.4, 186))
    d.polyline(zig)
    d.path("M118 196Q141.7 186 165.4 196")


def emblem(d):
    """A crest: a shield holding the board's rings, crossed by a Vestra arrow."""
    d.path("M141.7 18L246 52V136Q246 220 141.7 268Q37.4 220 37.4 136V52Z")
    d.path("M141.7 36L230 66V136Q230 208 141.7 250Q53.4 208 53.4 136V66Z")
    for r in (70, 50, 30):
        d.circle(141.7, 140, r)
    for k in range(6):
        x0, y0 = polar(141.7, 140, 30, k * 60)
        x1, y1 = polar(141.7, 140, 70, k * 60)
        d.line(x0, y0, x1, y1)
    d.polygon(star(141.7, 140, 16, 6, 4))
    d.polyline([(120, 60), (141.7, 44), (163.4, 60)])


DRAWINGS = {
    "pilot": pilot, "robot1": robot1, "alien": alien, "fox": fox,
    "owl": owl, "knight": knight, "wizard": wizard, "emblem": emblem,
}


def avatar(ident):
    colour = GREY if ident == catalogue.GREY_AVATAR else "#000000"
    d = Svg(classes={"st0": line_class(colour, 4, "stroke-linecap:round;stroke-linejoin:round;")})
    DRAWINGS[ident](d)
    return d


def write(out):
    out.mkdir(parents=True, exist_ok=True)
    written = []
    for ident in catalogue.AVATAR_IDS:
        path = out / f"{ident}.svg"
        path.write_text(avatar(ident).text(), encoding="utf-8")
        written.append(path)
    return written
