"""The four open families, copied from their npm distributions, and /fonts/fonts.css naming them.

Each subset file is renamed to the family (lower case, no spaces), a hyphen and a short digest
of its bytes, so a changed font gets a new name and no cache serves the old one."""

import hashlib
import re

import catalogue

FACE = re.compile(r"@font-face\s*{(?P<body>[^}]*)}", re.S)
SRC_WOFF2 = re.compile(r"url\(\s*['\"]?(?P<url>[^)'\"]+\.woff2)['\"]?\s*\)")
RANGE = re.compile(r"unicode-range:\s*(?P<range>[^;]+);")
STYLE = re.compile(r"font-style:\s*(?P<style>[a-z]+)\s*;")
# Files are named <package>-<subset>-<weight or axis>-<style>.woff2.
SUFFIX = re.compile(r"-(?:wght|\d{3})-(?:normal|italic)\.woff2$")


def faces(package_dir, sheet):
    """(subset, unicode range, woff2 path) of each face of a distribution's style sheet."""
    text = (package_dir / sheet).read_text(encoding="utf-8")
    out = []
    for m in FACE.finditer(text):
        body = m.group("body")
        src = SRC_WOFF2.search(body).group("url")
        path = (package_dir / src).resolve()
        stem = SUFFIX.sub("", path.name)
        if not stem.startswith(package_dir.name + "-"):
            raise ValueError(f"{path.name}: not a file of {package_dir.name}")
        subset = stem[len(package_dir.name) + 1:]
        out.append((subset, RANGE.search(body).group("range").strip(), path, STYLE.search(body).group("style")))
    return out


def build(node_modules):
    """The style sheet's text and the font files it names: (css, {file name: bytes})."""
    rules, files = [], {}
    for family, prefix, package, sheet, style, weights in catalogue.WEB_FONTS:
        for subset, urange, path, sheet_style in faces(node_modules / package, sheet):
            if sheet_style != style:
                raise ValueError(f"{package}/{sheet}: expected {style} faces, found {sheet_style}")
            data = path.read_bytes()
            name = f"{prefix}-{hashlib.sha256(data).hexdigest()[:10]}.woff2"
            files[name] = data
            for weight in weights:
                rules.append(
                    f"/* {family} {style} {weight} {subset} */\n"
                    "@font-face {\n"
                    f"  font-family: '{family}';\n"
                    f"  font-style: {style};\n"
                    "  font-display: swap;\n"
                    f"  font-weight: {weight};\n"
                    f'  src: url({name}) format("woff2");\n'
                    f"  unicode-range: {urange};\n"
                    "}\n")
    return "\n".join(rules), files


def write(out, node_modules):
    css, files = build(node_modules)
    out.mkdir(parents=True, exist_ok=True)
    for name, data in files.items():
        (out / name).write_bytes(data)
    (out / "fonts.css").write_text(css, encoding="utf-8")
    return [out / name for name in files] + [out / "fonts.css"]
