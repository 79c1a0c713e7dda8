#!/usr/bin/python3
"""Mock screens put together from res/ the way the game places its pictures, to judge the art as a
whole: the game at launch, a flight, the pause dialog, the menu (portrait and 16:9), the settings and upgrade
panels.
Usage: mockup.py RES_DIR OUT_DIR"""

import json
import math
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from gallery import frame_picture, set_text  # noqa: E402

RES = None


class Sheet:
    def __init__(self, rel):
        self.desc = json.load(open(os.path.join(RES, rel)))
        self.img = Image.open(os.path.join(RES, os.path.dirname(rel), self.desc["image"])).convert("RGBA")

    def frame(self, name_or_pos):
        pos = name_or_pos if isinstance(name_or_pos, int) else self.desc["frameIndex"][name_or_pos]
        return frame_picture(self.img, self.desc["sheet"]["frames"][pos - 1])


class Font:
    def __init__(self, name):
        self.desc = json.load(open(os.path.join(RES, "fonts", name + ".json")))
        self.img = Image.open(os.path.join(RES, "fonts", name + ".png")).convert("RGBA")

    def text(self, s, height):
        pic = set_text(self.desc, self.img, s, baseline=False)
        # bounds: from the line top to the lowest glyph; drop the gallery's margins
        bbox = pic.getbbox() or (0, 0, 1, 1)
        pic = pic.crop((bbox[0], 0, bbox[2], bbox[3]))
        k = height / pic.height
        return pic.resize((max(1, int(pic.width * k)), int(height)), Image.LANCZOS)


def put(canvas, pic, x, y, anchor=(0.5, 0.5), size=None, rotation=0.0, alpha=1.0):
    if size:
        pic = pic.resize((max(1, int(size[0])), max(1, int(size[1]))), Image.LANCZOS)
    if alpha < 1:
        pic = pic.copy()
        pic.putalpha(pic.getchannel("A").point(lambda a: int(a * alpha)))
    ax, ay = anchor[0] * pic.width, anchor[1] * pic.height
    if rotation:
        # rotate about the anchor point
        big = Image.new("RGBA", (pic.width * 3, pic.height * 3), (0, 0, 0, 0))
        big.paste(pic, (pic.width, pic.height))
        cx, cy = pic.width + ax, pic.height + ay
        big = big.rotate(-rotation, resample=Image.BICUBIC, center=(cx, cy))
        pic, ax, ay = big, cx, cy
    layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    layer.paste(pic, (int(round(x - ax)), int(round(y - ay))))
    canvas.alpha_composite(layer)


def game(out, flying=False, paused=False):
    sc = Image.new("RGBA", (540, 960), (0, 0, 0, 255))
    g = Sheet("img/sceneGameImage.json")
    put(sc, Image.open(os.path.join(RES, "img/game_background.jpg")).convert("RGBA"), 270, 480)
    dx = -300 if flying else 0
    # layer 3
    for cx in (269.5 + 540, 269.5 + 810):
        put(sc, g.frame("ground_0"), cx + dx, 913, size=(540, 85))
    put(sc, g.frame("ground_0"), 269.5 + dx, 915, size=(540, 85))
    # layer 2
    put(sc, g.frame("mud"), 700 + dx, 900)
    put(sc, Sheet("animations/mushroom.json").frame(1), 470 + dx, 853)
    put(sc, g.frame("cloud"), 120, 260, alpha=0.7)
    put(sc, g.frame("cloud"), 420, 180, size=(300, 101), alpha=0.55)
    put(sc, Sheet("animations/powerup.json").frame(3), 330, 380, anchor=(0.5, 0.4))
    put(sc, Sheet("animations/leafpoint.json").frame(1), 480, 560, anchor=(0.5, 0.6))
    angle = -25
    put(sc, g.frame("shooter_stem"), 150 + dx, 785, anchor=(0.15, 0.6), rotation=angle)
    put(sc, g.frame("shooter_root"), 136 + dx, 850)
    # layer 1
    rock_sheet = Sheet("animations/rockeffectpower.json")
    if flying:
        put(sc, rock_sheet.frame(5), 300, 470, rotation=40)
    else:
        a = math.radians(angle)
        put(sc, rock_sheet.frame(1), 150 + 80 * math.cos(a) + 18 * math.sin(a), 785 + 80 * math.sin(a) - 47 * math.cos(a))
    for cx in (269.5 + 540, 269.5 + 810):
        put(sc, g.frame("ground_1"), cx + dx, 928)
    put(sc, g.frame("ground_1"), 269.5 + dx, 930)
    # HUD: score panel at the top right
    put(sc, g.frame("background_score"), 411.5, 100)
    big = Font("artifikaHighscore")
    cur = Font("artifikaCurrentscore")
    put(sc, big.text("2,480", 42), 371.5, 80)
    put(sc, cur.text("1,236" if flying else "0", 42), 371.5, 120)
    put(sc, g.frame("icon_highscore"), 334, 100 - 27.2)
    put(sc, g.frame("icon_currentscore"), 334, 100 + 27.2)
    # booster gauge, its frame and the pause icon
    frame = Sheet("animations/powerbarbackground.json")
    put(sc, frame.frame(3), 90, 37)
    put(sc, g.frame("boost"), 22, 41, anchor=(0, 0.5), size=(132 * (0.6 if flying else 1), 21))
    put(sc, g.frame("game_setting_icon"), 78, 106)
    if not flying:
        put(sc, g.frame("frame_powerbar"), 245.5, 542.25)
        put(sc, g.frame("pb"), 170, 536, anchor=(0, 0.5))
        put(sc, g.frame("pb_point"), 170 + 110, 536)
    if paused:
        put(sc, g.frame("dimmer"), 270, 480, size=(540, 960))
        p = g.frame("background_settings_ongame")
        put(sc, p, 270, 480)
        pw, ph = p.size
        put(sc, g.frame("game_button_resume"), 270 + pw / 4, 480 + ph / 10)
        put(sc, g.frame("game_button_restart"), 270 - pw / 4, 480 + ph / 10)
        put(sc, g.frame("game_button_quit"), 270, 480 + ph / 4)
        put(sc, cur.text("1,236", 72), 270, 480 - ph / 8, anchor=(0.65, 0.5))
    sc.convert("RGB").save(out)


def menu(out, overlay=None, width=540):
    """The menu on a screen `width` wide: the background covers it (the 540-wide content in the
    middle), the buttons and panels keep to the content."""
    sc = Image.new("RGBA", (width, 960), (0, 0, 0, 255))
    m = Sheet("img/menuImage.json")
    put(sc, m.frame("background_halaman_utama"), width / 2, 480)
    ox = (width - 540) // 2
    content = Image.new("RGBA", (540, 960), (0, 0, 0, 0))
    put(content, m.frame("tumblet_icon"), 270, 170)
    faces = Sheet("img/buttonImage.json")
    for (label, x, y, lx, ly), k in zip((("start_game", 270, 420, -10, -10), ("high_score", 157, 586, -10, -10),
                                        ("upgrade", 383, 586, 0, -10)), (1, 6, 11)):
        put(content, faces.frame(k), x, y)
        put(content, m.frame(label), x + lx, y + ly)
    put(content, m.frame("button_invite"), 270 + 113 + 69, 420)
    put(content, m.frame("icon_rate"), 270 + 1.5 * 125, 900)
    put(content, m.frame("button_settings"), 270 + 1.5 * 125 - 95, 900)
    put(content, m.frame("facebook_connect"), 180, 900 - 108)
    sc.alpha_composite(content, (ox, 0))
    if overlay:
        put(sc, Image.open(os.path.join(RES, "img/dimmer.png")).convert("RGBA"), width / 2, 480, size=(width, 960),
            alpha=0.6)
        panel = Image.new("RGBA", (540, 960), (0, 0, 0, 0))
        overlay(panel)
        sc.alpha_composite(panel, (ox, 0))
    sc.convert("RGB").save(out)


def settings(sc):
    s = Sheet("img/sceneSettingsImage.json")
    bg = s.frame("background_settings")
    put(sc, bg, 270, 480)
    put(sc, s.frame("button_back"), 270, 480 + bg.height / 2 - 50)
    put(sc, s.frame("sound_menu"), 300 - 95, 360)
    put(sc, s.frame("icon_on"), 270 + 140, 380)
    put(sc, s.frame("icon_off"), 270 + 140 - 80, 480, alpha=0.0)


def upgrade(sc):
    u = Sheet("img/sceneUpgradeImage.json")
    bg = u.frame("background_upgrade")
    put(sc, bg, 270, 480)
    put(sc, u.frame("button_back"), 270, 480 + bg.height / 2 - 50)
    lv = Font("vanillaNumber")
    pts = Font("artifikaNumber")
    put(sc, Sheet("animations/powerup.json").frame(1).resize((217, 235)), 350, 250)
    put(sc, pts.text("12", 61), 250, 250)
    for k, name in enumerate(("bounce", "energy", "gravity", "point", "power", "spore")):
        y = 340 + k * 75
        put(sc, u.frame("upgrade_" + name), 190, y)
        put(sc, u.frame("game_bar_upgrade_icon"), 390, y, size=(120, 29), alpha=0.5)
        put(sc, u.frame("button_minus"), 310, y)
        put(sc, u.frame("button_plus"), 470, y)
        put(sc, lv.text(str(k * 3), 40), 390, y)


def main():
    global RES
    RES, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    game(os.path.join(out, "mock_game.png"))
    game(os.path.join(out, "mock_flight.png"), flying=True)
    game(os.path.join(out, "mock_pause.png"), flying=True, paused=True)
    menu(os.path.join(out, "mock_menu.png"))
    menu(os.path.join(out, "mock_settings.png"), settings)
    menu(os.path.join(out, "mock_upgrade.png"), upgrade)
    menu(os.path.join(out, "mock_menu_wide.png"), width=1708)  # a 16:9 screen
    print("mock screens in", out)


if __name__ == "__main__":
    main()
