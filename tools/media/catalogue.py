"""What the content's media folders hold: one table that the generators and the presets share."""

# Sound folders: folder -> (sample rate, [(file, seconds)]).
TAKE_SECONDS = 1.5


def _takes(stem, lengths=(TAKE_SECONDS,) * 5, suffixes=("",) * 5):
    return [(f"{stem}_take{n}{suffixes[n - 1]}.wav", lengths[n - 1]) for n in range(1, 6)]


SOUND_FOLDERS = {
    "move": (48000, [("move1.wav", 0.18)]),
    "turn-change": (44100, [("turn-change1.wav", 1.93)]),
    "countdown": (192000, [("countdown1.wav", 0.085)]),
    "explosion": (48000, [("explosions5.wav", 0.75)]),
    "vestra-pass": (192000, [("vestra-pass1.wav", 2.03)]),
    "bear-move": (48000, _takes("bear1node", suffixes=("_new", "", "", "_new", ""))),
    "bear-fly": (48000, _takes("bearfly")),
    "cannon-move": (48000, _takes("cannonmove")),
    "cannon-kill": (48000, _takes("cannonkill")),
    "cruiser-ring": (48000, _takes("cruiserring")),
    "cruiser-line": (48000, _takes("cruiserline")),
    "dragon-move": (48000, _takes("dragon")),
    "judge-ring": (48000, _takes("jugdgering", lengths=(1.5, 1.11, 1.13, 1.23, 1.31))),
    "judge-line": (48000, _takes("judgeline")),
}

# The nine piece-movement folders keep an empty placeholder file.
PIECE_MOVE_FOLDERS = [
    "bear-move", "bear-fly", "cannon-move", "cannon-kill", "cruiser-ring",
    "cruiser-line", "dragon-move", "judge-ring", "judge-line",
]

# An older first take, kept beside the folder's takes but named by no preset.
RETIRED_SOUNDS = [("bear-move", "old/bear1node_take1.wav", 48000, TAKE_SECONDS)]

# Piece and indicator keys the game page loads, each drawn at /images/<key>/<key>.svg.
PIECE_KEYS = [
    "bear", "dragon", "judge", "cruiser", "cannon", "highlight", "vestraindicator",
    "killindicator", "supernova", "supernovaattack", "superstar", "superstarattack",
]

# Avatar ids (file /avatars/<id>.svg); the grey one is the splash logo of the shipped theme.
AVATAR_IDS = ["pilot", "robot1", "alien", "fox", "owl", "knight", "wizard", "emblem"]
GREY_AVATAR = "emblem"
DEFAULT_AVATAR = "pilot"
BOT_AVATAR = "robot1"

# Pictures beside the avatars: file -> (width, height).
AVATAR_PICTURES = {
    "pilot-photo.jpg": (256, 256),
    "nebula.jpg": (1080, 1080),
    "bear-portrait.jpg": (187, 198),
}

# Open families copied from their npm distributions.
# (family, file prefix, package, stylesheet in the package, style, weights, variable)
WEB_FONTS = [
    ("Audiowide", "audiowide", "@fontsource/audiowide", "400.css", "normal", [400]),
    ("Crimson Pro", "crimsonpro", "@fontsource/crimson-pro", "400-italic.css", "italic", [400]),
    ("Crimson Pro", "crimsonpro", "@fontsource-variable/crimson-pro", "wght.css", "normal", [400, 600, 700]),
    ("JetBrains Mono", "jetbrainsmono", "@fontsource-variable/jetbrains-mono", "wght.css", "normal", [400, 600, 700]),
    ("VT323", "vt323", "@fontsource/vt323", "400.css", "normal", [400]),
]
