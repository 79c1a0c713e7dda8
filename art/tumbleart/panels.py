"""The settings, upgrade, high-score and tutorial sheets: panels, labels and small buttons."""

import math

import cairo

from .draw import (fit_size, grass_tufts, leaf_sprig, BLUE, CREAM, GOLD, GRASS, GRASS_DARK, OUTLINE, RED, WOOD, WOOD_DARK, canvas, ellipse,
                   fill_outlined, glow, icon_fill, icon_stroke, label, linear, parchment_fill, parchment_panel, picture,
                   pixels, radial, ribbon, rock, rounded_rect, round_button, shade, sparkle, star_path, wood_board,
                   wood_fill)
from .anims import bolt, golden_leaf, meteor, mushroom_picture
from .game import plank_button

TITLE = dict(font="comic", gradient=[(0, (1, 0.95, 0.5)), (1, (1, 0.55, 0.1))])


def big_panel(title, seed, trimmed_margin=0):
    """The tall parchment panel of the settings and upgrade screens, with a title ribbon."""
    def draw(ctx):
        m = trimmed_margin
        parchment_panel(ctx, m, 44, 539 - 2 * m, 697 - 44 - m, r=44, seed=seed)
        # grass and a mushroom growing along the foot, twigs on the top corners
        grass_tufts(ctx, m + 30, 539 - m - 34, 697 - m - 8, seed=seed, height=16)
        mushroom_picture(ctx, m + 44, 697 - m - 10, size=0.22)
        mushroom_picture(ctx, 539 - m - 52, 697 - m - 10, size=0.16)
        leaf_sprig(ctx, m + 10, 86, -0.35, 60, seed=seed)
        leaf_sprig(ctx, 539 - m - 14, 86, math.pi + 0.35, 60, seed=seed + 1)
        ribbon(ctx, 269.5, 54, 280, 62, col=(0.3, 0.62, 0.2), text=title)
    return draw


def back_arrow(cx, cy, s):
    def draw(ctx):
        ctx.move_to(cx - s * 0.5, cy)
        ctx.line_to(cx - s * 0.05, cy - s * 0.42)
        ctx.line_to(cx - s * 0.05, cy - s * 0.17)
        ctx.line_to(cx + s * 0.45, cy - s * 0.17)
        ctx.line_to(cx + s * 0.45, cy + s * 0.17)
        ctx.line_to(cx - s * 0.05, cy + s * 0.17)
        ctx.line_to(cx - s * 0.05, cy + s * 0.42)
        ctx.close_path()
        icon_fill(ctx, CREAM, 5)
    return draw


def button_back(ctx):
    round_button(ctx, 42.5, 41, 38, seed=501, face=back_arrow(42.5, 41, 40))


def speaker(cx, cy, s, on):
    def draw(ctx):
        ctx.move_to(cx - s * 0.45, cy - s * 0.16)
        ctx.line_to(cx - s * 0.22, cy - s * 0.16)
        ctx.line_to(cx + s * 0.05, cy - s * 0.42)
        ctx.line_to(cx + s * 0.05, cy + s * 0.42)
        ctx.line_to(cx - s * 0.22, cy + s * 0.16)
        ctx.line_to(cx - s * 0.45, cy + s * 0.16)
        ctx.close_path()
        icon_fill(ctx, CREAM, 4)
        if on:
            for r in (0.22, 0.38):
                ctx.new_path()
                ctx.arc(cx + s * 0.08, cy, s * r, -0.8, 0.8)
                icon_stroke(ctx, s * 0.07)
        else:
            ctx.move_to(cx + s * 0.16, cy - s * 0.16)
            ctx.line_to(cx + s * 0.44, cy + s * 0.16)
            ctx.move_to(cx + s * 0.44, cy - s * 0.16)
            ctx.line_to(cx + s * 0.16, cy + s * 0.16)
            icon_stroke(ctx, s * 0.08, (1, 0.5, 0.4))
    return draw


def sound_switch(on):
    def draw(ctx):
        cx, cy, r = 35, 33, 29
        col = (0.3, 0.7, 0.2) if on else (0.75, 0.22, 0.16)
        round_button(ctx, cx, cy, r, seed=502 if on else 503)
        ctx.arc(cx, cy, r * 0.72, 0, 2 * math.pi)
        ctx.set_source(radial(cx - 6, cy - 8, 2, r, [(0, shade(col, 0.35)), (1, col)]))
        fill_outlined(ctx, 2.5)
        speaker(cx - 1, cy, 32, on)(ctx)
        label(ctx, "on" if on else "off", cx, 76, 44, 22, font="comic", fill=CREAM, stroke=4)
    return draw


def settings_frames():
    # The data and tutorial planks differ in height, but their lettering is one size: the size at
    # which the longest label fits the lower plank, as plank_button would fit it there.
    def fitted(text, w=317 - 36, h=(47 - 12) * 0.62):
        size = fit_size("comic", [text], w, h)
        stroke = max(2.0, size * 0.16)
        return fit_size("comic", [text], w - stroke, h - stroke * 1.6)
    size = min(fitted(text) for text in ("restore data", "upload data", "replay tutorial"))
    return {
        "background_settings": picture(539, 697, big_panel("settings", 511, trimmed_margin=4)),
        "button_back": picture(85, 87, button_back),
        "icon_off": picture(70, 90, sound_switch(False)),
        "icon_on": picture(70, 90, sound_switch(True)),
        "replay_tutorial": picture(317, 68, plank_button(317, 68, "replay tutorial", seed=514, size=size)),
        "restore_data": picture(317, 47, plank_button(317, 47, "restore data", seed=512, size=size)),
        "sound_menu": picture(190, 55, lambda ctx: label(ctx, "sound", 95, 27.5, 180, 50, **TITLE)),
        "upload_data": picture(317, 68, plank_button(317, 68, "upload data", seed=513, size=size)),
    }


# ---------------------------------------------------------------- upgrade screen


def icon_bounce(ctx, cx, cy):
    ctx.move_to(cx - 20, cy + 12)
    ctx.curve_to(cx - 14, cy - 26, cx - 4, cy - 26, cx + 2, cy + 12)
    ctx.curve_to(cx + 6, cy - 8, cx + 12, cy - 8, cx + 16, cy + 12)
    ctx.set_source_rgba(1, 1, 1, 0.9)
    ctx.set_dash([3, 4])
    ctx.set_line_width(2.5)
    ctx.stroke()
    ctx.set_dash([])
    rock(ctx, cx + 16, cy + 2, 0.42)
    ctx.rectangle(cx - 26, cy + 16, 50, 4)
    ctx.set_source_rgba(*GRASS_DARK)
    ctx.fill()


def icon_energy(ctx, cx, cy):
    glow(ctx, cx, cy, 24, (1, 0.9, 0.3), 0.7)
    bolt(ctx, cx, cy, 44)
    ctx.set_source(linear(0, cy - 22, 0, cy + 22, [(0, (1, 1, 0.6)), (1, GOLD)]))
    fill_outlined(ctx, 2.5)


def icon_gravity(ctx, cx, cy):
    # a feather-light rock with an arrow pointing up
    ctx.move_to(cx - 8, cy + 18)
    ctx.line_to(cx - 8, cy - 6)
    ctx.line_to(cx - 18, cy - 6)
    ctx.line_to(cx, cy - 24)
    ctx.line_to(cx + 18, cy - 6)
    ctx.line_to(cx + 8, cy - 6)
    ctx.line_to(cx + 8, cy + 18)
    ctx.close_path()
    ctx.set_source(linear(0, cy - 24, 0, cy + 18, [(0, (0.7, 0.95, 1)), (1, (0.2, 0.55, 0.95))]))
    fill_outlined(ctx, 2.5)
    rock(ctx, cx, cy + 10, 0.34)


def icon_point(ctx, cx, cy):
    golden_leaf(ctx, cx, cy + 2, 0.0, tilt=-0.4, shine=0.5, size=0.26)


def icon_power(ctx, cx, cy):
    # a strong arm of the catapult: a fist of flame
    ctx.save()
    ctx.translate(cx, cy)
    for col, s in (((1, 0.35, 0.05), 1.0), ((1, 0.75, 0.15), 0.7), ((1, 1, 0.7), 0.4)):
        ctx.move_to(0, 22 * s)
        ctx.curve_to(-20 * s, 16 * s, -22 * s, -4 * s, -8 * s, -24 * s)
        ctx.curve_to(-6 * s, -10 * s, 0, -12 * s, 2 * s, -26 * s)
        ctx.curve_to(12 * s, -12 * s, 24 * s, 0, 18 * s, 14 * s)
        ctx.curve_to(14 * s, 20 * s, 6 * s, 22 * s, 0, 22 * s)
        ctx.close_path()
        ctx.set_source_rgba(*col)
        ctx.fill_preserve()
        if s == 1.0:
            ctx.set_source_rgba(*OUTLINE)
            ctx.set_line_width(2.5)
            ctx.stroke()
        ctx.new_path()
    ctx.restore()


def icon_spore(ctx, cx, cy):
    mushroom_picture(ctx, cx, cy + 22, size=0.3)
    for dx, dy in ((-20, -20), (18, -24), (24, -6)):
        ctx.arc(cx + dx, cy + dy, 3, 0, 2 * math.pi)
        ctx.set_source_rgba(1, 0.9, 0.7)
        ctx.fill()


def upgrade_tag(text, icon, col):
    def draw(ctx):
        wood_board(ctx, 3, 4, 154, 68, r=16, seed=600 + sum(map(ord, text)), border=4)
        ctx.arc(36, 35, 25, 0, 2 * math.pi)
        ctx.set_source(radial(30, 28, 2, 28, [(0, shade(col, 0.4)), (1, col)]))
        fill_outlined(ctx, 2.5)
        icon(ctx, 36, 35)
        label(ctx, text, 108, 35, 86, 34, font="comic", fill=CREAM, stroke=4.5)
    return draw


def sign_button(plus):
    def draw(ctx):
        col = (0.3, 0.7, 0.2) if plus else (0.8, 0.25, 0.18)
        rounded_rect(ctx, 3, 6, 35, 36, 10)
        ctx.set_source_rgba(0, 0, 0, 0.3)
        ctx.fill()
        rounded_rect(ctx, 2, 2, 35, 36, 10)
        ctx.set_source(linear(0, 2, 0, 38, [(0, shade(col, 0.3)), (1, shade(col, -0.2))]))
        fill_outlined(ctx, 3)
        ctx.move_to(10, 20)
        ctx.line_to(29, 20)
        if plus:
            ctx.move_to(19.5, 10.5)
            ctx.line_to(19.5, 29.5)
        icon_stroke(ctx, 5)
    return draw


def bar(ctx):
    rounded_rect(ctx, 1.5, 1.5, 229, 26, 13)
    ctx.set_source(linear(0, 0, 0, 29, [(0, (0.3, 0.18, 0.08)), (1, (0.15, 0.08, 0.03))]))
    ctx.fill_preserve()
    ctx.set_source_rgba(0.1, 0.05, 0.02)
    ctx.set_line_width(2.5)
    ctx.stroke()


def description_frame(ctx):
    parchment_panel(ctx, 6, 6, 316, 328, r=30, seed=621, rim_w=12)


def close_button(ctx):
    cx, cy, r = 26.5, 26, 23
    ctx.arc(cx + 1, cy + 3, r, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.3)
    ctx.fill()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source(radial(cx - 6, cy - 6, 2, r, [(0, (1, 0.5, 0.4)), (1, (0.7, 0.12, 0.1))]))
    fill_outlined(ctx, 3)
    ctx.move_to(cx - 9, cy - 9)
    ctx.line_to(cx + 9, cy + 9)
    ctx.move_to(cx + 9, cy - 9)
    ctx.line_to(cx - 9, cy + 9)
    icon_stroke(ctx, 5)


def upgrade_frames():
    from .menu import button_help
    return {
        "background_upgrade": picture(539, 697, big_panel("upgrade", 601)),
        "button_back": picture(85, 87, button_back),
        "button_minus": picture(40, 44, sign_button(False)),
        "button_plus": picture(40, 44, sign_button(True)),
        "game_bar_upgrade_icon": picture(232, 29, bar),
        "upgrade_bounce": picture(160, 75, upgrade_tag("bounce", icon_bounce, (0.55, 0.8, 0.3))),
        "upgrade_energy": picture(160, 75, upgrade_tag("energy", icon_energy, (0.3, 0.55, 0.95))),
        "upgrade_gravity": picture(160, 75, upgrade_tag("gravity", icon_gravity, (0.55, 0.75, 0.95))),
        "upgrade_point": picture(160, 75, upgrade_tag("point", icon_point, (0.9, 0.55, 0.15))),
        "upgrade_power": picture(160, 75, upgrade_tag("power", icon_power, (0.8, 0.25, 0.15))),
        "upgrade_spore": picture(160, 75, upgrade_tag("spore", icon_spore, (0.6, 0.85, 0.45))),
        "background_frame_description": picture(328, 340, description_frame),
        "button_close_description": picture(53, 54, close_button),
        "button_help": picture(62, 67, button_help),
    }


# ---------------------------------------------------------------- high-score list


def default_user(ctx):
    ctx.arc(40, 40, 38, 0, 2 * math.pi)
    ctx.set_source(radial(32, 30, 4, 44, [(0, (0.75, 0.85, 0.95)), (1, (0.4, 0.55, 0.75))]))
    ctx.fill_preserve()
    path = ctx.copy_path()
    ctx.save()
    ctx.clip()
    ctx.arc(40, 32, 14, 0, 2 * math.pi)
    ctx.set_source_rgba(0.97, 0.95, 0.9)
    ctx.fill()
    ellipse(ctx, 40, 74, 28, 24)
    ctx.fill()
    ctx.restore()
    ctx.append_path(path)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(3)
    ctx.stroke()


def separator(ctx):
    ctx.move_to(3, 3)
    ctx.line_to(297, 3)
    ctx.set_source(linear(0, 0, 300, 0, [(0, (0.4, 0.25, 0.1, 0)), (0.15, (0.4, 0.25, 0.1, 0.8)),
                                        (0.85, (0.4, 0.25, 0.1, 0.8)), (1, (0.4, 0.25, 0.1, 0))]))
    ctx.set_line_width(3)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.stroke()


def row_background(tone, seed):
    def draw(ctx):
        rounded_rect(ctx, 3, 6, 514, 110, 20)
        ctx.set_source_rgba(0, 0, 0, 0.25)
        ctx.fill()
        rounded_rect(ctx, 2, 2, 514, 110, 20)
        parchment_fill(ctx, seed, base=tone)
        ctx.set_source_rgba(*WOOD_DARK, 0.85)
        ctx.set_line_width(3)
        ctx.stroke()
    return draw


def highscore_frames():
    return {
        "icon_default_user": picture(80, 80, default_user),
        "separator": picture(300, 6, separator),
        "row_background_0": picture(520, 120, row_background((0.98, 0.91, 0.72), 701)),
        "row_background_1": picture(520, 120, row_background((0.93, 0.85, 0.66), 702)),
        "row_background_self": picture(520, 120, row_background((1.0, 0.93, 0.5), 703)),
    }


def scrollbar_column():
    """Top, middle and bottom of the list's scroll thumb, 20 x 20 each, one above the other."""
    surface, ctx = canvas(20, 60)
    col = [(0, (0.75, 0.5, 0.25)), (1, (0.45, 0.26, 0.1))]
    # top cap
    ctx.move_to(3, 20)
    ctx.line_to(3, 12)
    ctx.arc(10, 12, 7, math.pi, 2 * math.pi)
    ctx.line_to(17, 20)
    ctx.close_path()
    ctx.set_source(linear(3, 0, 17, 0, col))
    ctx.fill()
    ctx.move_to(3, 20)
    ctx.line_to(3, 12)
    ctx.arc(10, 12, 7, math.pi, 2 * math.pi)
    ctx.line_to(17, 20)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(1.5)
    ctx.stroke()
    # middle
    ctx.rectangle(3, 20, 14, 20)
    ctx.set_source(linear(3, 0, 17, 0, col))
    ctx.fill()
    for x in (3, 17):
        ctx.move_to(x, 20)
        ctx.line_to(x, 40)
    ctx.set_source_rgba(*OUTLINE)
    ctx.stroke()
    # bottom cap
    ctx.move_to(3, 40)
    ctx.line_to(3, 48)
    ctx.arc_negative(10, 48, 7, math.pi, 0)
    ctx.line_to(17, 40)
    ctx.close_path()
    ctx.set_source(linear(3, 0, 17, 0, col))
    ctx.fill()
    ctx.move_to(3, 40)
    ctx.line_to(3, 48)
    ctx.arc_negative(10, 48, 7, math.pi, 0)
    ctx.line_to(17, 40)
    ctx.set_source_rgba(*OUTLINE)
    ctx.stroke()
    ctx.rectangle(6, 4, 3, 52)
    ctx.set_source_rgba(1, 1, 1, 0.3)
    ctx.fill()
    return pixels(surface)


# ---------------------------------------------------------------- tutorial captions


def caption(lines, w, h):
    def draw(ctx):
        label(ctx, lines, w / 2, h / 2, w - 6, h - 4, font="comic", fill=CREAM, line_gap=1.0)
    return draw


def tutorial_frames():
    return {
        "avoid_the_mud": picture(269, 45, caption("avoid the mud", 269, 45)),
        "btn_tutorial_ok": picture(200, 82, plank_button(200, 82, "ok", col=(0.35, 0.62, 0.2), seed=801)),
        "btn_tutorial_skip": picture(160, 66, plank_button(160, 66, "skip", seed=802)),
        "energy": picture(457, 108, caption(["your energy will be", "used while you hold"], 457, 108)),
        "get_leaf_point": picture(340, 106, caption(["get leaf points", "for a bonus"], 340, 106)),
        "get_meteor": picture(377, 108, caption(["get meteors", "to upgrade"], 377, 108)),
        "hit_mushroom": picture(360, 108, caption(["hit a mushroom", "to bounce higher"], 360, 108)),
        "release_to_launch": picture(468, 45, caption("release to launch", 468, 45)),
        "tap_and_aim": picture(231, 54, caption("tap and aim", 231, 54)),
        "tap_the_screen": picture(352, 169, caption(["tap the screen", "and hold", "to boost"], 352, 169)),
        "the_power_of": picture(519, 115, caption(["the power of", "the booster"], 519, 115)),
    }
