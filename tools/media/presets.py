"""The shipped presets that name media, derived from the catalogue so that names and files agree."""

import json

import catalogue

AVATAR_NAMES = {
    "pilot": "Pilot", "robot1": "Robot", "alien": "Alien", "fox": "Fox",
    "owl": "Owl", "knight": "Knight", "wizard": "Wizard", "emblem": "Emblem",
}


def sound_config():
    categories = []
    for folder, (_, files) in catalogue.SOUND_FOLDERS.items():
        categories.append({
            "id": folder,
            "name": folder,
            "files": [{"name": name, "path": f"/sfx/{folder}/{name}", "volume": 100} for name, _ in files],
        })
    # Listed but empty: the event falls back to its guessed names.
    categories.append({"id": "supernova", "name": "supernova", "files": []})
    return {"categories": categories}


def piece_config():
    pieces = {key: {"svgFile": f"/images/{key}/{key}.svg"} for key in catalogue.PIECE_KEYS}
    pieces["vestra"] = {"svgFile": "/images/vestra/vestra.svg"}
    return {"pieces": pieces}


def avatar_config():
    return {
        "avatars": [{"id": ident, "name": AVATAR_NAMES[ident], "svgFile": f"/avatars/{ident}.svg"}
                    for ident in catalogue.AVATAR_IDS],
        "defaultAvatarId": catalogue.DEFAULT_AVATAR,
        "botAvatarId": catalogue.BOT_AVATAR,
    }


def menu_config():
    return {
        "panelToggle": {"url": "/images/panel-toggle/arrow.svg"},
        "chatNotify": {"url": "/images/chat-notify/notify.svg"},
        "challengeIcon": {"url": "/images/lobby-icons/challenge.svg"},
        "watchIcon": {"url": "/images/lobby-icons/watch.svg"},
        "blockedIcon": {"url": "/images/lobby-icons/blocked.svg"},
        "splashLogo": {"url": f"/avatars/{catalogue.GREY_AVATAR}.svg"},
        "socials": {"items": [{"label": "Discord", "svgFile": "/images/socials/discord.svg"}]},
    }


def font_config():
    arcade = {"family": "'ArcadeFont', monospace"}
    return {"roles": {"ui": dict(arcade), "title": dict(arcade), "buttons": dict(arcade),
                      "panel": {"family": "'VT323', monospace"}}}


PRESETS = {
    "sound-config.json": sound_config,
    "piece-config.json": piece_config,
    "avatar-config.json": avatar_config,
    "menu-config.json": menu_config,
    "font-config.json": font_config,
}


def write(out):
    out.mkdir(parents=True, exist_ok=True)
    for name, build in PRESETS.items():
        (out / name).write_text(json.dumps(build(), indent=2, ensure_ascii=False) + "\n", encoding="utf-8")
    return [out / name for name in PRESETS]
