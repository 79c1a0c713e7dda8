#!/usr/bin/python3
"""Contact sheets of the game's own screens, taken from the real game running headless: each
sheet is a row of screenshots of one screen in its states, labelled. Controls are found by their
display names in a probing run's dump, so the scripts follow the layout wherever it goes.
Usage: gallery_screens.py TUMBLET_EXE OUT_DIR"""

import json
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

LABEL_FONT = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14)
TITLE_FONT = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 20)
THUMB_HEIGHT = 640

EXE = None
WORK = None


def run(name, script, frames, shots, dumps=(), settings=None, window=None,
        extra=()):
    """Runs the game once in a fresh data folder, with any further arguments in `extra`;
    gives {frame: png path}, {frame: dump}."""
    folder = os.path.join(WORK, name)
    os.makedirs(os.path.join(folder, "data"), exist_ok=True)
    with open(os.path.join(folder, "settings.json"), "w") as f:
        json.dump(settings or {}, f)
    with open(os.path.join(folder, "script.txt"), "w") as f:
        f.write(script)
    args = [EXE, "--headless", "--data-dir", os.path.join(folder, "data"), "--config",
            os.path.join(folder, "settings.json"), "--script", os.path.join(folder, "script.txt"),
            "--frames", str(frames)] + list(extra)
    if window:
        args += ["--window", window]
    for frame in shots:
        args += ["--screenshot", "%d:%s" % (frame, os.path.join(folder, "shot%d.png" % frame))]
    for frame in dumps:
        args += ["--dump", "%d:%s" % (frame, os.path.join(folder, "dump%d.json" % frame))]
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_CACHE_HOME=os.path.join(folder, "cache"),
               XDG_DATA_HOME=os.path.join(folder, "xdgdata"),
               XDG_STATE_HOME=os.path.join(folder, "state"))
    subprocess.run(args, check=True, env=env, stdout=subprocess.DEVNULL)
    pictures = {f: os.path.join(folder, "shot%d.png" % f) for f in shots}
    loaded = {}
    for f in dumps:
        with open(os.path.join(folder, "dump%d.json" % f)) as d:
            loaded[f] = json.load(d)
    return pictures, loaded


def find(node, name, within=None):
    """The first object named `name` (inside the first one named `within`), depth first."""
    if within:
        scope = find(node, within)
        return find(scope, name) if scope else None
    if node.get("name") == name:
        return node
    for child in node.get("children", []):
        found = find(child, name)
        if found:
            return found
    return None


def tap(frame, dump, name, within=None):
    obj = find(dump["root"], name, within)
    if not obj:
        raise SystemExit("gallery: no %s in the dump" % name)
    b = obj["bounds"]
    x, y = (b[0] + b[2]) / 2, (b[1] + b[3]) / 2
    return "%d touch began %.2f %.2f\n%d touch ended %.2f %.2f\n" % (frame, x, y, frame, x, y)


def contact(title, shots, out):
    """shots: (label, png path); one row, scaled to one height."""
    thumbs = []
    for label, path in shots:
        pic = Image.open(path).convert("RGB")
        k = THUMB_HEIGHT / pic.height
        thumbs.append((label, pic.resize((int(pic.width * k), THUMB_HEIGHT), Image.LANCZOS)))
    width = sum(p.width + 16 for _, p in thumbs) + 16
    sheet = Image.new("RGB", (width, THUMB_HEIGHT + 84), (60, 64, 72))
    d = ImageDraw.Draw(sheet)
    d.text((16, 10), title, font=TITLE_FONT, fill=(255, 255, 255))
    x = 16
    for label, pic in thumbs:
        sheet.paste(pic, (x, 44))
        d.text((x, 44 + THUMB_HEIGHT + 8), label, font=LABEL_FONT, fill=(255, 255, 210))
        x += pic.width + 16
    sheet.save(out)
    print("gallery:", out)


def main():
    global EXE, WORK
    EXE, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="tumblet-gallery-") as WORK:
        cloud = {"services": {"cloudHost": "https://cloud.invalid"}}
        _, probe = run("probe", "", 5, [], [5])
        menu = probe[5]
        shots, _ = run("menu", "", 30, [30])
        wide, _ = run("menu-wide", "", 30, [30], window="810x960")
        # With its services set up the menu shows rate, invite and the Facebook button too.
        services = {"services": {"storeUrl": "https://store.example/tumblet",
                                 "facebookAppId": "123456789012345",
                                 "facebookGraphBase": "http://127.0.0.1:9"}}
        every, _ = run("menu-services", "", 30, [30], settings=services)
        contact("Main menu", [("menu", shots[30]), ("a wider screen", wide[30]),
                              ("with its services set up", every[30])],
                os.path.join(out, "screen_menu.png"))

        upgrade = tap(10, menu, "btnUpgrade", "mainPage")
        slide, dumps = run("upgrade", upgrade, 130, [14, 20, 70], [70])
        back = tap(80, dumps[70], "btnBack", "sceneUpgrade")
        out_slide, _ = run("upgrade-back", upgrade + back, 84, [83])
        contact("Upgrade screen", [("sliding in, 130 ms", slide[14]),
                                   ("sliding in, 330 ms", slide[20]), ("at rest", slide[70]),
                                   ("sliding out, 100 ms", out_slide[83])],
                os.path.join(out, "screen_upgrade.png"))

        pictures = []
        for k, name in enumerate(("Bounce", "Energy", "Gravity", "Point", "Power", "Spore")):
            script = upgrade + tap(70, dumps[70], "icon" + name, "sceneUpgrade")
            shot, _ = run("description-" + name, script, 72, [72])
            pictures.append((name, shot[72]))
        contact("Upgrade descriptions", pictures, os.path.join(out, "screen_description.png"))

        settings = tap(10, menu, "btnSettings", "mainPage")
        plain, sdumps = run("settings", settings, 70, [70], [70])
        off = tap(75, sdumps[70], "btnSoundOn", "sceneSettings")
        silent, _ = run("settings-off", settings + off, 76, [76])
        data, cdumps = run("settings-cloud", settings, 70, [70], [70], settings=cloud)
        toast = tap(75, cdumps[70], "upload", "sceneSettings")
        toasted, _ = run("settings-toast", settings + toast, 90, [90], settings=cloud)
        replay = tap(75, sdumps[70], "btnReplayTutorial", "sceneSettings")
        replayed, _ = run("settings-replay", settings + replay, 90, [90])
        contact("Settings screen", [("sound on", plain[70]), ("sound off", silent[76]),
                                    ("with a cloud back end", data[70]),
                                    ("upload without a login", toasted[90]),
                                    ("replay tutorial", replayed[90])],
                os.path.join(out, "screen_settings.png"))


if __name__ == "__main__":
    main()
