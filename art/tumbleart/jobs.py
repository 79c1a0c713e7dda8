"""One job per generated sheet, font set or sound set; each writes its files under res/."""

import os

from . import catalogue
from .pack import Frame, write_sheet

# Stored sizes the game's layout depends on (the rest may trim as the pictures come out).
STORED = {("sceneGameImage", "ground_0"): (540, 84)}


def image_sheet(name, module_frames):
    def job(res):
        target, table = catalogue.IMAGES[name]
        pictures = module_frames()
        frames = []
        for fname, w, h, trimmed in table:
            px = pictures[fname]
            assert px.shape[:2] == (h, w), (name, fname, px.shape)
            frames.append(Frame(fname, px, trimmed))
        size = write_sheet(os.path.join(res, "img"), name, frames, None, target)
        return "%dx%d%s" % (size + ("" if target in (None, size) else " (catalogue %dx%d)" % target,))
    return job


def animation(name, module_frames, folder="animations", spec=None):
    def job(res):
        names, (w, h), target, sequence = spec or catalogue.ANIMATIONS[name]
        pictures = module_frames()
        assert len(pictures) == len(names), (name, len(pictures))
        trimmed = folder == "animations"
        frames = []
        for fname, px in zip(names, pictures):
            assert px.shape[:2] == (h, w), (name, fname, px.shape)
            frames.append(Frame(fname, px, trimmed))
        size = write_sheet(os.path.join(res, folder), name, frames, sequence, target)
        return "%dx%d%s" % (size + ("" if target == size else " (catalogue %dx%d)" % target,))
    return job


def _game():
    from . import game
    return game.frames()


def _anim(name):
    def frames():
        from . import anims
        return anims.render(name, len(catalogue.ANIMATIONS[name][0]))
    return frames


def _buttons():
    from . import anims
    return anims.button_frames()


def _tutorial(name):
    def frames():
        from . import tutorials
        return tutorials.render(name, len(catalogue.ANIMATIONS[name][0]))
    return frames


def _module_frames(module, fn="frames"):
    def frames():
        import importlib
        return getattr(importlib.import_module("." + module, __package__), fn)()
    return frames


def single(folder, name, module, fn, jpeg=False):
    """A stand-alone picture with a one-frame descriptor beside it."""
    def job(res):
        import importlib
        from .pack import write_json, write_png, to_rgba
        px = getattr(importlib.import_module("." + module, __package__), fn)()
        h, w = px.shape[:2]
        ext = ".jpg" if jpeg else ".png"
        path = os.path.join(res, folder, name + ext)
        if jpeg:
            from PIL import Image
            os.makedirs(os.path.dirname(path), exist_ok=True)
            Image.fromarray(to_rgba(px)[:, :, :3], "RGB").save(path, "JPEG", quality=88, optimize=True)
        else:
            write_png(path, px)
        write_json(os.path.join(res, folder, name + ".json"), {
            "image": name + ext,
            "sheet": {"sheetContentWidth": w, "sheetContentHeight": h,
                      "frames": [{"x": 0, "y": 0, "width": w, "height": h}]},
            "frameIndex": {name: 1}})
        return "%dx%d" % (w, h)
    return job


def scrollbar(res):
    from . import panels
    from .pack import write_json, write_png
    name, w, h, n = catalogue.SCROLLBAR
    px = panels.scrollbar_column()
    write_png(os.path.join(res, "img", name + ".png"), px)
    write_json(os.path.join(res, "img", name + ".json"), {
        "image": name + ".png",
        "uniform": {"width": w, "height": h, "numFrames": n, "sheetContentWidth": w, "sheetContentHeight": h * n}})
    return "%dx%d" % (w, h * n)


JOBS = {
    "sceneGameImage": image_sheet("sceneGameImage", _game),
    "menuImage": image_sheet("menuImage", _module_frames("menu")),
    "sceneSettingsImage": image_sheet("sceneSettingsImage", _module_frames("panels", "settings_frames")),
    "sceneUpgradeImage": image_sheet("sceneUpgradeImage", _module_frames("panels", "upgrade_frames")),
    "sceneHighScoreImage": image_sheet("sceneHighScoreImage", _module_frames("panels", "highscore_frames")),
    "tutorialImage": image_sheet("tutorialImage", _module_frames("panels", "tutorial_frames")),
    "highscore_scrollbar_front": scrollbar,
    "game_background": single("img", "game_background", "menu", "backdrop", jpeg=True),
    "dimmer": single("img", "dimmer", "menu", "menu_dimmer"),
    "background_notification": single("img", "background_notification", "menu", "notification"),
    "buttonImage": animation("buttonImage", _buttons, "img", catalogue.BUTTON_IMAGE),
}
for _name in ("leafpoint", "mushroom", "powerbarbackground", "powerup", "rockeffectpower", "rockeffectpowerup",
              "rockeffectleafpoint", "rockeffectmushroom", "rockeffectmud", "loading"):
    JOBS[_name] = animation(_name, _anim(_name))
for _name in ("tutorialEnergyWillBe", "tutorialLeafpoint", "tutorialMeteor", "tutorialMud", "tutorialMushroom",
              "tutorialReleaseToLaunch", "tutorialTapAndAim", "tutorialTapTheScreen", "tutorialThePowerOf"):
    JOBS[_name] = animation(_name, _tutorial(_name))

SLOW = {n for n in JOBS if n.startswith("tutorial")} | {"sceneGameImage", "menuImage", "powerup", "leafpoint"}


def _font(name):
    def job(res):
        from . import fonts
        return fonts.write_font(res, name)
    return job


for _name in catalogue.FONTS:
    JOBS["font_" + _name] = _font(_name)


def _effects(res):
    from . import audio
    return audio.write_effects(res)


def _music(name):
    def job(res):
        from . import audio
        return audio.write_music(res, name)
    return job


def _icons(res):
    from . import icons
    return icons.write_icons(res)


JOBS["sounds"] = _effects
JOBS["icons"] = _icons
for _name in catalogue.MUSIC:
    JOBS[_name] = _music(_name)
SLOW |= {"sounds", "backsound00", "backsound01"}
