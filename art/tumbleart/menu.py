"""The main menu sheet (menuImage), the sky backdrop of a run and the small stand-alone pictures."""

import math

import cairo
import numpy as np

from .draw import (CREAM, GOLD, GOLD_DARK, GRASS, GRASS_DARK, GRASS_LIGHT, OUTLINE, RED, WOOD, WOOD_DARK, ellipse,
                   fill_outlined, flower, glow, icon_fill, icon_stroke, label, linear, mix, parchment_fill, picture,
                   radial, rgba, rock, rounded_rect, round_button, shade, smooth_closed, sparkle, star_path,
                   tuft_path, wobbly_rect, wood_board, wood_fill)
from .game import cloud
from .anims import golden_leaf, mushroom_picture

SKY_TOP = (0.25, 0.6, 0.95)
SKY_BOTTOM = (0.78, 0.93, 1.0)

# The two backgrounds are wide enough for a 16:9 screen at the content's height. Their centre band,
# BAND_X .. BAND_X + 540, is what a portrait screen shows: every landmark (sun, mushrooms, the title's
# sky) is placed in that band's coordinates, and the sky, hills, meadow and clouds go on to both sides.
WIDE_W = 1708
BAND_X = (WIDE_W - 540) // 2
LEFT, RIGHT = -BAND_X, 540 + BAND_X


def wide(draw):
    """Runs draw (written in the centre band's coordinates) on the wide canvas."""
    def drawn(ctx):
        ctx.translate(BAND_X, 0)
        draw(ctx)
    return drawn


def wave(x, y0, amp, terms, period=540):
    return y0 - amp * sum(a * math.sin(x / period * 2 * math.pi * f + p) for f, a, p in terms)


def ridge(ctx, top, bottom=960):
    """A closed shape from the left edge to the right, top(x) above and the bottom below."""
    ctx.move_to(LEFT, bottom)
    for x in range(LEFT, RIGHT + 1, 4):
        ctx.line_to(x, top(x))
    ctx.line_to(RIGHT, bottom)
    ctx.close_path()


MIDDLE_HILL = (40, 45, [(1.4, 0.8, 2.0), (3.1, 0.3, 0.4)])


def hill(ctx, y0, amp, terms, col_top, col_bottom, bottom=960):
    ridge(ctx, lambda x: wave(x, y0, amp, terms), bottom)
    ctx.set_source(linear(0, y0 - amp, 0, bottom, [(0, col_top), (1, col_bottom)]))
    ctx.fill()


def sky(ctx, w=540, h=960, sun=True):
    ctx.set_source(linear(0, 0, 0, h, [(0, SKY_TOP), (0.75, SKY_BOTTOM), (1, (0.92, 0.98, 1.0))]))
    ctx.paint()
    if sun:
        cx, cy = w * 0.8, h * 0.14
        ctx.save()
        ctx.translate(cx, cy)
        for k in range(14):
            ctx.rotate(2 * math.pi / 14)
            ctx.move_to(0, 0)
            ctx.line_to(-40, -520)
            ctx.line_to(40, -520)
            ctx.close_path()
        ctx.set_source(radial(0, 0, 40, 520, [(0, (1, 1, 0.85, 0.28)), (1, (1, 1, 0.85, 0))]))
        ctx.fill()
        ctx.restore()
        glow(ctx, cx, cy, 120, (1, 0.97, 0.7), 0.7)
        ctx.arc(cx, cy, 46, 0, 2 * math.pi)
        ctx.set_source(radial(cx - 10, cy - 10, 4, 50, [(0, (1, 1, 0.9)), (1, (1, 0.86, 0.35))]))
        ctx.fill()


def far_clouds(ctx, seed, spots):
    rng = np.random.RandomState(seed)
    for x, y, s, a in spots:
        ctx.save()
        ctx.translate(x, y)
        ctx.scale(s, s)
        ctx.push_group()
        cloud(ctx)
        ctx.pop_group_to_source()
        ctx.paint_with_alpha(a)
        ctx.restore()


# Trees on the middle hill beyond the centre band, each farther from it than its crown reaches.
SIDE_TREES = ((-520, 0.9), (-490, 0.7), (-300, 1.0), (-272, 0.8), (-120, 0.8), (640, 0.9), (668, 0.7),
              (860, 1.0), (1050, 0.8), (1078, 1.0))


def hills(ctx, base=720):
    hill(ctx, base - 30, 40, [(1, 0.8, 0.5), (2.3, 0.5, 1.2)], (0.62, 0.8, 0.85), (0.7, 0.86, 0.88))
    dy, amp, terms = MIDDLE_HILL
    hill(ctx, base + dy, amp, terms, (0.5, 0.78, 0.45), (0.58, 0.82, 0.5))
    hill(ctx, base + 120, 40, [(0.9, 0.9, 4.0), (2.7, 0.4, 1.0)], (0.42, 0.72, 0.28), (0.5, 0.78, 0.32))
    # little trees on the middle hill
    trees = [(70, base + 38, 1.0), (96, base + 30, 0.8), (400, base + 30, 0.9), (430, base + 36, 0.7)]
    trees += [(x, round(wave(x, base + dy, amp, terms)) + 10, s) for x, s in SIDE_TREES]
    for x, y, s in trees:
        ctx.rectangle(x - 2 * s, y, 4 * s, 16 * s)
        ctx.set_source_rgba(0.45, 0.3, 0.18)
        ctx.fill()
        ctx.arc(x, y - 4 * s, 13 * s, 0, 2 * math.pi)
        ctx.set_source_rgba(0.3, 0.6, 0.25)
        ctx.fill()


def game_background(ctx):
    sky(ctx)
    far_clouds(ctx, 3, [(20, 300, 0.7, 0.5), (300, 420, 0.9, 0.45), (120, 560, 0.6, 0.4),
                        (-560, 360, 0.8, 0.45), (-300, 230, 0.6, 0.5), (-250, 540, 0.7, 0.4),
                        (600, 260, 0.7, 0.5), (820, 480, 0.85, 0.45), (960, 330, 0.55, 0.4)])
    hills(ctx, 760)


def tufts(ctx, seed, count, x0, x1):
    rng = np.random.RandomState(seed)
    for _ in range(count):
        x = rng.uniform(x0, x1)
        y = rng.uniform(855, 965)
        h = rng.uniform(8, 18)
        lean = rng.uniform(-5, 5)
        tuft_path(ctx, x, y, h, lean)
        ctx.set_source_rgba(*shade(GRASS, rng.uniform(-0.25, 0.25)))
        ctx.fill()


def menu_background(ctx):
    sky(ctx)
    far_clouds(ctx, 4, [(-40, 380, 0.8, 0.6), (330, 300, 0.7, 0.55), (260, 600, 0.6, 0.45),
                        (-520, 280, 0.75, 0.55), (-380, 560, 0.6, 0.45), (-250, 180, 0.5, 0.5),
                        (620, 420, 0.8, 0.5), (790, 230, 0.6, 0.55), (900, 580, 0.55, 0.45)])
    hills(ctx, 700)
    # the meadow floor
    ridge(ctx, lambda x: 850 + 8 * math.sin(x / 60) + 4 * math.sin(x / 23))
    ctx.set_source(linear(0, 840, 0, 960, [(0, GRASS_LIGHT), (0.4, GRASS), (1, GRASS_DARK)]))
    ctx.fill()
    # Blades reach 8 px to either side of their root: those beyond the band keep out of it.
    tufts(ctx, 8, 160, 0, 540)
    tufts(ctx, 9, 170, LEFT, -8)
    tufts(ctx, 10, 170, 548, RIGHT)
    mushroom_picture(ctx, 60, 880, size=0.55)
    mushroom_picture(ctx, 100, 900, size=0.38)
    mushroom_picture(ctx, 485, 890, size=0.45)
    for x, y, s in ((-470, 895, 0.5), (-420, 910, 0.32), (-160, 885, 0.42), (700, 900, 0.4), (930, 880, 0.55),
                    (975, 905, 0.34)):
        mushroom_picture(ctx, x, y, size=s)
    for x, y, c in ((150, 905, (1, 1, 1)), (200, 930, (1, 0.85, 0.2)), (330, 915, (1, 1, 1)), (420, 940, (1, 0.5, 0.6)),
                    (260, 945, (1, 0.85, 0.2)), (-540, 930, (1, 0.5, 0.6)), (-330, 915, (1, 1, 1)),
                    (-260, 940, (1, 0.85, 0.2)), (-80, 925, (1, 1, 1)), (-40, 948, (1, 0.5, 0.6)),
                    (600, 935, (1, 0.85, 0.2)), (640, 912, (1, 1, 1)), (790, 945, (1, 0.5, 0.6)),
                    (850, 918, (1, 0.85, 0.2)), (1060, 932, (1, 1, 1))):
        flower(ctx, x, y, c, 5, 3.6, 3)


def tumblet_icon(ctx):
    """The title: a rock tumbling over the word, with a leaf and a mushroom."""
    w, h = 395, 266
    # motion trail of the rock
    for k in range(5):
        ctx.arc(70 + k * 26, 64 - k * 9 + k * k * 1.0, 5 + k * 1.2, 0, 2 * math.pi)
        ctx.set_source_rgba(1, 1, 1, 0.2 + k * 0.1)
        ctx.fill()
    label(ctx, "Tumblet", w / 2, 150, 370, 150, font="script",
          gradient=[(0, (1, 0.95, 0.45)), (0.5, (1, 0.7, 0.1)), (1, (0.95, 0.4, 0.05))], stroke=14)
    ctx.save()
    ctx.translate(0, 0)
    rock(ctx, 228, 48, 1.35)
    ctx.restore()
    golden_leaf(ctx, 350, 46, 0.0, tilt=0.75, shine=0.4, size=0.36)
    mushroom_picture(ctx, 42, 250, size=0.38)
    # grass underline
    ctx.move_to(60, 236)
    ctx.curve_to(150, 222, 250, 222, 350, 236)
    ctx.curve_to(250, 232, 150, 232, 60, 236)
    ctx.close_path()
    ctx.set_source_rgba(*GRASS_DARK)
    ctx.fill()
    for k in range(24):
        x = 70 + k * 12
        y = 232 - 10 * math.sin(math.pi * k / 23)
        ctx.move_to(x - 3, y + 4)
        ctx.curve_to(x - 1, y - 4, x + 3, y - 8, x + 4, y - 12 - (k % 3) * 3)
        ctx.curve_to(x + 2, y - 4, x + 2, y, x + 3, y + 4)
        ctx.close_path()
        ctx.set_source_rgba(*shade(GRASS, (k % 3 - 1) * 0.15))
        ctx.fill()
    sparkle(ctx, 300, 40, 10)
    sparkle(ctx, 120, 40, 7)


BUTTON_TEXT = dict(font="comic", gradient=[(0, (1, 1, 0.92)), (1, (1, 0.86, 0.45))], stroke=7)


def word(text, w, h, lines=None, **kw):
    def draw(ctx):
        style = dict(BUTTON_TEXT)
        style.update(kw)
        label(ctx, lines or text, w / 2, h / 2, w - 4, h - 2, **style)
    return draw


def icon_rate(ctx):
    wood_board(ctx, 3, 3, 119, 68, r=18, seed=401)
    for dx, s in ((-30, 11), (0, 14), (30, 11)):
        star_path(ctx, 62.5 + dx, 24, s, s * 0.45)
        ctx.set_source(linear(0, 24 - s, 0, 24 + s, [(0, (1, 1, 0.6)), (1, GOLD)]))
        fill_outlined(ctx, 2.5)
    label(ctx, "rate", 62.5, 50, 80, 24, font="comic", fill=CREAM)


def gear(cx, cy, r):
    def draw(ctx):
        teeth = 8
        pts = []
        for k in range(teeth * 4):
            a = 2 * math.pi * k / (teeth * 4)
            rr = r if (k % 4) in (1, 2) else r * 0.74
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        ctx.move_to(*pts[0])
        for p in pts[1:]:
            ctx.line_to(*p)
        ctx.close_path()
        ctx.new_sub_path()
        ctx.arc_negative(cx, cy, r * 0.32, 2 * math.pi, 0)
        ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
        icon_fill(ctx, CREAM, 4)
        ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    return draw


def button_settings(ctx):
    round_button(ctx, 31, 31, 28, seed=402, face=gear(31, 31, 17))


def question(cx, cy, s):
    def draw(ctx):
        label(ctx, "?", cx, cy, s, s, font="comic", fill=CREAM, shadow=False)
    return draw


def button_help(ctx):
    round_button(ctx, 31, 31, 28, seed=403, face=question(31, 31, 32))


def fb_button(text, ribbon_col):
    def draw(ctx):
        cx, cy, r = 54, 48, 40
        ctx.arc(cx + 2, cy + 4, r, 0, 2 * math.pi)
        ctx.set_source_rgba(0, 0, 0, 0.3)
        ctx.fill()
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.set_source(radial(cx - 10, cy - 14, 4, r * 1.1, [(0, (0.55, 0.68, 1)), (0.6, (0.23, 0.38, 0.75)), (1, (0.13, 0.22, 0.5))]))
        ctx.fill_preserve()
        ctx.set_source_rgba(0.06, 0.1, 0.25)
        ctx.set_line_width(3.5)
        ctx.stroke()
        label(ctx, "f", cx + 2, cy - 2, 40, 54, font="dejavu", fill=(1, 1, 1), outline=None, shadow=False)
        rounded_rect(ctx, 8, 82, 92, 22, 11)
        ctx.set_source_rgba(*ribbon_col)
        fill_outlined(ctx, 2.5)
        label(ctx, text, 54, 93, 80, 16, font="comic", fill=CREAM, stroke=3, shadow=False)
    return draw


def invite_icon(cx, cy, s):
    def draw(ctx):
        ctx.arc(cx - s * 0.12, cy - s * 0.22, s * 0.2, 0, 2 * math.pi)
        icon_fill(ctx, CREAM, 4)
        ctx.move_to(cx - s * 0.5, cy + s * 0.42)
        ctx.curve_to(cx - s * 0.5, cy - s * 0.05, cx + s * 0.26, cy - s * 0.05, cx + s * 0.26, cy + s * 0.42)
        ctx.close_path()
        icon_fill(ctx, CREAM, 4)
        ctx.move_to(cx + s * 0.38, cy - s * 0.3)
        ctx.line_to(cx + s * 0.38, cy + s * 0.02)
        ctx.move_to(cx + s * 0.22, cy - s * 0.14)
        ctx.line_to(cx + s * 0.54, cy - s * 0.14)
        icon_stroke(ctx, s * 0.1, (1, 0.9, 0.3))
    return draw


def button_invite(ctx):
    round_button(ctx, 69, 62, 56, seed=404, face=invite_icon(69, 62, 66))
    label(ctx, "invite", 69, 136, 110, 28, font="comic", fill=CREAM)


def dimmer(ctx):
    ctx.set_source_rgba(0, 0, 0, 0.8)
    ctx.paint()


def background_notification(ctx):
    """The toast's background: a parchment pill in a wooden rim."""
    rounded_rect(ctx, 4, 8, 394, 70, 35)
    ctx.set_source_rgba(0, 0, 0, 0.3)
    ctx.fill()
    rounded_rect(ctx, 2, 2, 394, 70, 35)
    wood_fill(ctx, WOOD, 405)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(3.5)
    ctx.stroke()
    rounded_rect(ctx, 11, 10, 376, 54, 27)
    parchment_fill(ctx, 406)
    ctx.set_source_rgba(*WOOD_DARK, 0.7)
    ctx.set_line_width(2)
    ctx.stroke()


PICTURES = {
    "background_halaman_utama": (WIDE_W, 960, wide(menu_background)),
    "tumblet_icon": (395, 266, tumblet_icon),
    "start_game": (110, 64, word("start game", 110, 64, ["start", "game"], line_gap=0.92)),
    "upgrade": (144, 46, word("upgrade", 144, 46)),
    "high_score": (107, 70, word("high score", 107, 70, ["high", "score"], line_gap=0.92)),
    "icon_rate": (125, 73, icon_rate),
    "button_settings": (62, 67, button_settings),
    "facebook_connect": (108, 108, fb_button("connect", (0.3, 0.65, 0.25))),
    "facebook_logout": (108, 108, fb_button("logout", (0.8, 0.25, 0.18))),
    "button_invite": (138, 153, button_invite),
    "button_help": (62, 67, button_help),
}


def frames():
    return {name: picture(w, h, fn) for name, (w, h, fn) in PICTURES.items()}


def backdrop():
    """The run's sky, WIDE_W x 960, opaque."""
    return picture(WIDE_W, 960, wide(game_background))


def menu_dimmer():
    return picture(16, 16, dimmer)


def notification():
    return picture(400, 80, background_notification)
