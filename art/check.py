#!/usr/bin/python3
"""Checks res/ against the catalogue the game relies on: every sheet's frame names, counts, shown
sizes and sequences, every image's pixel size against its descriptor, the fonts' metrics and glyph
sets, and the sounds' formats and lengths.
Usage: check.py RES_DIR"""

import json
import os
import subprocess
import sys
import tempfile
import wave

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tumbleart import catalogue  # noqa: E402

problems = []


def fail(where, text):
    problems.append("%s: %s" % (where, text))


def load(res, rel):
    path = os.path.join(res, rel)
    try:
        with open(path) as fh:
            return json.load(fh)
    except (OSError, ValueError) as e:
        fail(rel, "cannot read descriptor (%s)" % e)
        return None


def image_size(res, folder, desc, where):
    path = os.path.join(res, folder, desc.get("image", ""))
    try:
        with Image.open(path) as img:
            return img.size
    except OSError as e:
        fail(where, "cannot read image %s (%s)" % (desc.get("image"), e))
        return None


def check_rects(where, frames, size):
    for i, f in enumerate(frames):
        if f["x"] < 0 or f["y"] < 0 or f["x"] + f["width"] > size[0] or f["y"] + f["height"] > size[1]:
            fail(where, "frame %d lies outside the image" % (i + 1))


def check_sheet(res, folder, name, names, shown, trimmed, sequence, target=None):
    """shown: {frame name: (w, h)}; trimmed: {frame name: bool}; sequence: dict or None."""
    where = "%s/%s" % (folder, name)
    desc = load(res, "%s/%s.json" % (folder, name))
    if desc is None:
        return
    if desc.get("image") != name + ".png":
        fail(where, "image is %r" % desc.get("image"))
    sheet = desc.get("sheet", {})
    frames = sheet.get("frames", [])
    index = desc.get("frameIndex", {})
    if len(frames) != len(names):
        fail(where, "%d frames, expected %d" % (len(frames), len(names)))
    expected_index = {n: i + 1 for i, n in enumerate(names)}
    if index != expected_index:
        fail(where, "frameIndex differs: missing %s, extra %s" % (sorted(set(expected_index) - set(index)),
                                                                 sorted(set(index) - set(expected_index))))
    for n, pos in index.items():
        if n not in shown or not 1 <= pos <= len(frames):
            continue
        f = frames[pos - 1]
        has_source = all(k in f for k in ("sourceX", "sourceY", "sourceWidth", "sourceHeight"))
        if trimmed[n] and not has_source:
            fail(where, "%s should be trimmed" % n)
        if not trimmed[n] and any(k in f for k in ("sourceX", "sourceY", "sourceWidth", "sourceHeight")):
            fail(where, "%s should not be trimmed" % n)
        size = (f["sourceWidth"], f["sourceHeight"]) if has_source else (f["width"], f["height"])
        if size != shown[n]:
            fail(where, "%s is shown %dx%d, expected %dx%d" % ((n,) + size + shown[n]))
        if has_source and (f["sourceX"] < 0 or f["sourceY"] < 0 or f["sourceX"] + f["width"] > size[0]
                           or f["sourceY"] + f["height"] > size[1]):
            fail(where, "%s: stored pixels lie outside its picture" % n)
    if sequence is None:
        if desc.get("sequences"):
            fail(where, "has sequences, expected none")
    elif desc.get("sequences") != [sequence]:
        fail(where, "sequences %r, expected %r" % (desc.get("sequences"), [sequence]))
    size = image_size(res, folder, desc, where)
    if size is not None:
        if size != (sheet.get("sheetContentWidth"), sheet.get("sheetContentHeight")):
            fail(where, "image is %dx%d, descriptor says %sx%s" % (size + (sheet.get("sheetContentWidth"),
                                                                     sheet.get("sheetContentHeight"))))
        if max(size) > 2048:
            fail(where, "image larger than 2048 on a side")
        check_rects(where, frames, size)
    return desc


def check_sheets(res):
    for name, (names, size, target, sequence) in catalogue.ANIMATIONS.items():
        check_sheet(res, "animations", name, names, {n: size for n in names}, {n: True for n in names}, sequence,
                    target)
    names, size, target, sequence = catalogue.BUTTON_IMAGE
    check_sheet(res, "img", "buttonImage", names, {n: size for n in names}, {n: False for n in names}, sequence)
    for name, (target, table) in catalogue.IMAGES.items():
        names = [t[0] for t in table]
        desc = check_sheet(res, "img", name, names, {t[0]: (t[1], t[2]) for t in table},
                           {t[0]: t[3] for t in table}, None, target)
        if desc and name == "sceneGameImage":
            f = desc["sheet"]["frames"][desc["frameIndex"]["ground_0"] - 1]
            if (f["width"], f["height"]) != (540, 84):
                fail("img/sceneGameImage", "ground_0 is stored %dx%d, expected 540x84" % (f["width"], f["height"]))
    # the uniform scroll bar
    name, w, h, n = catalogue.SCROLLBAR
    desc = load(res, "img/%s.json" % name)
    if desc:
        want = {"width": w, "height": h, "numFrames": n, "sheetContentWidth": w, "sheetContentHeight": h * n}
        if desc.get("uniform") != want or desc.get("image") != name + ".png":
            fail("img/" + name, "uniform descriptor differs")
        if image_size(res, "img", desc, "img/" + name) != (w, h * n):
            fail("img/" + name, "image is not %dx%d" % (w, h * n))
    # stand-alone pictures
    for rel, size in (("img/game_background.jpg", (1708, 960)), ("img/dimmer.png", None),
                      ("img/background_notification.png", None)):
        try:
            with Image.open(os.path.join(res, rel)) as img:
                if size and img.size != size:
                    fail(rel, "is %dx%d, expected %dx%d" % (img.size + size))
                if rel.endswith(".png") and img.mode != "RGBA":
                    fail(rel, "has no alpha")
        except OSError as e:
            fail(rel, "cannot read (%s)" % e)


def check_fonts(res):
    for name, (face, line_height, base, codes, kernings) in catalogue.FONTS.items():
        where = "fonts/" + name
        desc = load(res, where + ".json")
        if desc is None:
            continue
        info = desc.get("info", {})
        if info != {"lineHeight": line_height, "base": base, "fontface": face}:
            fail(where, "info %r" % info)
        frames = desc.get("frames", [])
        ids = [f["id"] for f in frames]
        full = name.endswith("Full")
        if full:
            if ids[:95] != list(range(32, 127)):
                fail(where, "does not start with every code point 32..126 in order")
            if name == "alegreyaFull" and ids != list(range(32, 127)):
                fail(where, "holds more than 32..126")
        elif ids != codes:
            fail(where, "glyphs %r, expected %r" % (ids, codes))
        if desc.get("mapping") != {str(c): i + 1 for i, c in enumerate(ids)}:
            fail(where, "mapping does not match the frames")
        for f in frames:
            if (f["sourceX"], f["sourceY"], f["sourceWidth"], f["sourceHeight"]) != (0, 0, f["width"], f["height"]):
                fail(where, "glyph %d is trimmed" % f["id"])
            if f["id"] == 32 and (f["width"], f["height"]) != (0, 0):
                fail(where, "the space is not 0x0")
        if name in ("artifikaCurrentscore", "artifikaHighscore"):
            for f in frames:
                want = catalogue.ARTIFIKA_CURRENTSCORE_METRICS[f["id"]]
                got = (f["width"], f["height"], f["xadvance"], f["xoffset"], f["yoffset"])
                if got != want:
                    fail(where, "glyph %d metrics %r, expected %r" % (f["id"], got, want))
        if kernings is None:
            if desc.get("kernings"):
                fail(where, "has kernings, expected none")
        elif desc.get("kernings") != kernings:
            fail(where, "kernings %r, expected %r" % (desc.get("kernings"), kernings))
        path = os.path.join(res, "fonts", name + ".png")
        try:
            with Image.open(path) as img:
                check_rects(where, [f for f in frames if f["width"]], img.size)
        except OSError as e:
            fail(where, "cannot read image (%s)" % e)


def check_sounds(res):
    for name in catalogue.SOUNDS:
        rel = "sounds/%s.wav" % name
        try:
            with wave.open(os.path.join(res, rel)) as w:
                if (w.getframerate(), w.getsampwidth()) != (44100, 2):
                    fail(rel, "is not 44.1 kHz 16-bit")
                if not 0.05 <= w.getnframes() / 44100 <= 3:
                    fail(rel, "length %.2f s" % (w.getnframes() / 44100))
        except (OSError, wave.Error) as e:
            fail(rel, "cannot read (%s)" % e)
    for name in catalogue.MUSIC:
        rel = "sounds/%s.mp3" % name
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "d.wav")
            r = subprocess.run(["lame", "--quiet", "--decode", os.path.join(res, rel), out])
            if r.returncode != 0:
                fail(rel, "cannot decode")
                continue
            with wave.open(out) as w:
                secs = w.getnframes() / w.getframerate()
                if not 20 <= secs <= 40:
                    fail(rel, "length %.1f s" % secs)


def main():
    res = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res")
    check_sheets(res)
    check_fonts(res)
    check_sounds(res)
    for p in problems:
        print("FAIL", p)
    print("%d problems" % len(problems) if problems else "res/ matches the catalogue")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
