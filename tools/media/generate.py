"""Regenerates every medium of the web content, and the presets that name them.

usage: generate.py [OUT]   (OUT defaults to the repository's game-src)

The output depends only on this code and the pinned npm font packages: no clock, no unseeded
randomness, so running it again gives the same bytes. Files under the four media folders of
OUT that this run did not write are removed, so a renamed medium leaves nothing stale behind."""

import argparse
import os
import shutil
import sys
import time
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # keep the source folder free of caches
sys.path.insert(0, str(HERE))

import arcadefont  # noqa: E402
import art  # noqa: E402
import avatars  # noqa: E402
import catalogue  # noqa: E402
import pictures  # noqa: E402
import presets  # noqa: E402
import sounds  # noqa: E402
import webfonts  # noqa: E402

REPO = HERE.parent.parent
MEDIA_FOLDERS = ("sfx", "fonts", "images", "avatars")


def _placeholders(out):
    written = []
    for folder in catalogue.PIECE_MOVE_FOLDERS:
        path = out / "sfx" / folder / ".gitkeep"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"")
        written.append(path)
    return written


def _vector(out, node_modules):
    return (webfonts.write(out / "fonts", node_modules) + arcadefont.write(out / "fonts")
            + art.write(out / "images") + avatars.write(out / "avatars")
            + presets.write(out / "presets") + _placeholders(out))


def _remove_stale(out, written):
    keep = {p.resolve() for p in written}
    removed = []
    for folder in MEDIA_FOLDERS:
        root = out / folder
        for dirpath, dirnames, filenames in os.walk(root, topdown=False):
            for name in filenames:
                path = Path(dirpath, name)
                if path.resolve() not in keep:
                    path.unlink()
                    removed.append(path)
            if Path(dirpath) != root and not os.listdir(dirpath):
                os.rmdir(dirpath)
    return removed


def _missing_inputs(node_modules):
    """What the run needs and cannot find, as messages; empty when all is there."""
    problems = []
    for _, _, package, sheet, _, _ in catalogue.WEB_FONTS:
        if not (node_modules / package / sheet).is_file():
            problems.append(f"font package {package} is not installed under {node_modules} (run npm ci)")
    for tool in ("rsvg-convert", pictures.imagemagick()):
        if shutil.which(tool) is None:
            problems.append(f"{tool} is not on PATH (install librsvg2-bin and imagemagick)")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", nargs="?", default=str(REPO / "game-src"), help="content root to write into")
    parser.add_argument("--node-modules", default=str(REPO / "node_modules"),
                        help="where the @fontsource packages are installed")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args(argv)
    out = Path(args.out)
    node_modules = Path(args.node_modules)
    problems = _missing_inputs(node_modules)
    if problems:
        for p in problems:
            print(f"generate-media: {p}", file=sys.stderr)
        return 2
    started = time.monotonic()

    with ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        jobs = [pool.submit(pictures.write_icon, out)]
        jobs += [pool.submit(pictures.write_picture, out, name) for name in catalogue.AVATAR_PICTURES]
        jobs += [pool.submit(sounds.write_folder, out / "sfx", folder) for folder in catalogue.SOUND_FOLDERS]
        written = _vector(out, node_modules)
        for job in jobs:
            written += job.result()

    removed = _remove_stale(out, written)
    for path in removed:
        print(f"removed stale {path.relative_to(out)}")
    print(f"generate-media: {len(written)} files in {out} ({time.monotonic() - started:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
