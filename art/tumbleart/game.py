"""Pictures of the game scene sheet (sceneGameImage)."""

import math

import cairo
import numpy as np

from .draw import (grass_tufts, leaf_sprig, BLUE, CREAM, GOLD, GOLD_DARK, GRASS, GRASS_DARK, GRASS_LIGHT, OUTLINE, RED, SOIL, SOIL_DARK, WOOD,
                   WOOD_DARK, WOOD_LIGHT, ellipse, fill_outlined, flower, glow, icon_fill, icon_stroke, label, linear,
                   mix, nail, parchment_fill, parchment_panel, picture, radial, ribbon, rgba, rounded_rect,
                   round_button, shade, smooth_closed, sparkle, star_path, wood_board, wood_fill)

PERIOD = 270  # ground pieces overlap by half their width, so their pattern repeats every half width


def periodic_rng_items(seed, count, lo, hi):
    """Random items placed in one period, repeated over the neighbouring periods."""
    rng = np.random.RandomState(seed)
    items = []
    for _ in range(count):
        x = rng.uniform(0, PERIOD)
        vals = [rng.uniform(a, b) for a, b in zip(lo, hi)]
        for k in (-1, 0, 1, 2):
            items.append((x + k * PERIOD, vals))
    return items


def wave(x, terms):
    return sum(a * math.sin(2 * math.pi * n * x / PERIOD + p) for n, a, p in terms)


def blade(ctx, x, base_y, height, lean, width):
    ctx.move_to(x - width / 2, base_y)
    ctx.curve_to(x - width / 4, base_y - height * 0.5, x + lean * 0.6, base_y - height * 0.8, x + lean, base_y - height)
    ctx.curve_to(x + lean * 0.5, base_y - height * 0.7, x + width / 3, base_y - height * 0.4, x + width / 2, base_y)
    ctx.close_path()


def soil_body(ctx, top, bottom, seed):
    g = linear(0, top, 0, bottom, [(0, SOIL), (0.55, shade(SOIL, -0.15)), (1, SOIL_DARK)])
    ctx.rectangle(0, top, 540, bottom - top)
    ctx.set_source(g)
    ctx.fill()
    # strata
    for i, (yy, a) in enumerate(((0.35, 0.25), (0.7, 0.2))):
        y = top + (bottom - top) * yy
        ctx.move_to(0, y)
        for x in range(0, 541, 6):
            ctx.line_to(x, y + wave(x, [(2, 2.0, i), (5, 1.0, 2 * i)]))
        ctx.set_source_rgba(*SOIL_DARK, a)
        ctx.set_line_width(3)
        ctx.stroke()
    # pebbles
    for x, (y, r, c) in periodic_rng_items(seed, 9, (top + 6, 2.0, 0.0), (bottom - 4, 5.5, 1.0)):
        ellipse(ctx, x, y, r * 1.4, r)
        ctx.set_source_rgba(*mix((0.62, 0.55, 0.5), (0.75, 0.62, 0.45), c), 1)
        ctx.fill_preserve()
        ctx.set_source_rgba(*SOIL_DARK, 0.8)
        ctx.set_line_width(1)
        ctx.stroke()
        ellipse(ctx, x - r * 0.4, y - r * 0.4, r * 0.5, r * 0.3)
        ctx.set_source_rgba(1, 1, 1, 0.35)
        ctx.fill()


def ground_0(ctx):
    """The back strip: the meadow's far grass edge over soil (stored rows 21 to 104)."""
    ctx.rectangle(0, 21, 540, 84)
    ctx.clip()
    soil_body(ctx, 52, 105, 11)
    # grass cap with a wavy top
    def top(x):
        return 34 + wave(x, [(1, 2.0, 0.3), (3, 1.5, 1.1), (7, 1.0, 2.0)])
    ctx.move_to(0, 62)
    for x in range(0, 541, 3):
        ctx.line_to(x, top(x))
    for x in range(540, -1, -6):
        ctx.line_to(x, 58 + wave(x, [(4, 3.0, 0.5), (9, 1.5, 1.0)]))
    ctx.close_path()
    ctx.set_source(linear(0, 28, 0, 62, [(0, GRASS_LIGHT), (0.5, GRASS), (1, GRASS_DARK)]))
    ctx.fill()
    # grass blades, the tallest reaching the top row of the strip
    for x, (h, lean, shade_k) in periodic_rng_items(12, 60, (6, -5, -0.3), (13, 5, 0.2)):
        blade(ctx, x, top(x) + 3, h, lean, 5)
        ctx.set_source_rgba(*shade(GRASS, shade_k))
        ctx.fill()
    for k in range(-1, 3):
        for x0 in (40, 185):
            x = x0 + k * PERIOD
            blade(ctx, x, top(x) + 4, 18, 3, 6)
            ctx.set_source_rgba(*shade(GRASS_LIGHT, -0.1))
            ctx.fill()
    ctx.move_to(0, 40)
    for x in range(0, 541, 3):
        ctx.line_to(x, top(x) + 2.5)
    ctx.set_source_rgba(1, 1, 0.7, 0.25)
    ctx.set_line_width(2)
    ctx.stroke()


def ground_1(ctx):
    """The front strip: tufts in front of the rolling rock, a lush band, then soil."""
    soil_body(ctx, 30, 62, 21)

    def top(x):
        return 12 + wave(x, [(1, 1.5, 0.0), (4, 1.5, 0.7), (9, 0.8, 1.9)])

    def bottom(x):
        return 33 + wave(x, [(3, 2.0, 1.0), (11, 1.2, 0.2)])

    ctx.move_to(0, bottom(0))
    for x in range(0, 541, 3):
        ctx.line_to(x, top(x))
    for x in range(540, -1, -3):
        ctx.line_to(x, bottom(x))
    ctx.close_path()
    ctx.set_source(linear(0, 8, 0, 36, [(0, GRASS_LIGHT), (0.45, GRASS), (1, GRASS_DARK)]))
    ctx.fill()
    # hanging grass edge over the soil
    for x, (h, lean, k) in periodic_rng_items(22, 40, (3, -2, -0.35), (7, 2, -0.1)):
        ctx.save()
        ctx.translate(0, 2 * bottom(x) - 1)
        ctx.scale(1, -1)
        blade(ctx, x, bottom(x), h, lean, 6)
        ctx.restore()
        ctx.set_source_rgba(*shade(GRASS_DARK, k))
        ctx.fill()
    # tufts
    for x, (h, lean, k) in periodic_rng_items(23, 70, (5, -6, -0.25), (14, 6, 0.25)):
        blade(ctx, x, top(x) + 4, h, lean, 5)
        ctx.set_source_rgba(*shade(GRASS, k))
        ctx.fill()
    # little flowers
    for x, (y, c) in periodic_rng_items(24, 4, (16, 0), (26, 1)):
        col = (1, 1, 1) if c < 0.5 else (1, 0.85, 0.2)
        flower(ctx, x, y, col, 3, 2.2, 1.8)
    ctx.move_to(0, top(0) + 2)
    for x in range(0, 541, 3):
        ctx.line_to(x, top(x) + 2)
    ctx.set_source_rgba(1, 1, 0.7, 0.3)
    ctx.set_line_width(2)
    ctx.stroke()


def cloud_shape(ctx, w, h):
    """Puffs (x, y, r as fractions of the frame) that stay inside it."""
    puffs = [(0.2, 0.64, 0.15), (0.36, 0.46, 0.19), (0.56, 0.4, 0.22), (0.75, 0.55, 0.17), (0.5, 0.66, 0.2),
             (0.86, 0.7, 0.1), (0.12, 0.76, 0.09)]
    for px, py, r in puffs:
        ctx.new_sub_path()
        ctx.arc(px * w, py * h, r * w * 0.62 * h / 89 * 250 / w, 0, 2 * math.pi)
    ctx.new_sub_path()
    rounded_rect(ctx, w * 0.08, h * 0.6, w * 0.84, h * 0.34, h * 0.17)


def cloud(ctx, w=250, h=89):
    """A soft white cloud, shaded blue-grey underneath, with a faint outline."""
    ctx.push_group()
    cloud_shape(ctx, w, h)
    ctx.set_source(linear(0, 0, 0, h, [(0, (1, 1, 1)), (0.55, (0.98, 0.99, 1)), (1, (0.8, 0.86, 0.96))]))
    ctx.fill()
    ctx.pop_group_to_source()
    ctx.paint()
    ctx.save()
    cloud_shape(ctx, w, h)
    ctx.clip()
    for px, py, r in ((0.38, 0.36, 0.1), (0.58, 0.3, 0.12)):
        ellipse(ctx, px * w, py * h, r * w, r * w * 0.45)
        ctx.set_source(radial(px * w, py * h, 0, r * w, [(0, (1, 1, 1, 0.9)), (1, (1, 1, 1, 0))]))
        ctx.fill()
    ctx.restore()


def mud(ctx):
    """A wet mud puddle: dark and glossy, a raised splashy rim; its upper half shows above the
    front grass."""
    w = 206
    pts = []
    for i in range(28):
        a = 2 * math.pi * i / 28
        r = 1 + 0.06 * math.sin(3 * a + 0.5) + 0.05 * math.sin(7 * a + 1.0)
        pts.append((w / 2 + math.cos(a) * 98 * r, 26 + math.sin(a) * 16 * r))
    smooth_closed(ctx, pts)
    ctx.set_source(linear(0, 8, 0, 44, [(0, (0.52, 0.34, 0.17)), (1, (0.3, 0.18, 0.08))]))
    ctx.fill_preserve()
    ctx.set_source_rgba(0.16, 0.09, 0.03)
    ctx.set_line_width(2.5)
    ctx.stroke()
    # the wet pool inside the rim
    ellipse(ctx, w / 2, 27, 84, 11)
    ctx.set_source(linear(0, 16, 0, 38, [(0, (0.2, 0.11, 0.04)), (1, (0.34, 0.2, 0.09))]))
    ctx.fill()
    # reflections of the sky
    for x, y, rx, ry, a in ((78, 24, 34, 3.2, 0.45), (132, 28, 20, 2.4, 0.35), (104, 31, 12, 1.6, 0.3)):
        ellipse(ctx, x, y, rx, ry)
        ctx.set_source_rgba(0.85, 0.93, 1, a)
        ctx.fill()
    # wet clumps heaped on the rim, and a few flecks
    for x, y, rx, ry in ((22, 22, 13, 7), (52, 14, 16, 7), (156, 14, 17, 7), (186, 23, 12, 6), (104, 11, 14, 5)):
        ellipse(ctx, x, y, rx, ry)
        ctx.set_source(radial(x - rx * 0.3, y - ry * 0.5, 0, rx * 1.2, [(0, (0.6, 0.4, 0.2)), (1, (0.4, 0.25, 0.11))]))
        ctx.fill_preserve()
        ctx.set_source_rgba(0.16, 0.09, 0.03, 0.9)
        ctx.set_line_width(1.6)
        ctx.stroke()
        ellipse(ctx, x - rx * 0.3, y - ry * 0.4, rx * 0.35, ry * 0.25)
        ctx.set_source_rgba(1, 0.95, 0.85, 0.45)
        ctx.fill()
    for x, y, r in ((36, 5, 2.6), (170, 4, 2.2), (80, 6, 1.8)):
        ctx.arc(x, y, r, 0, 2 * math.pi)
        ctx.set_source_rgba(0.4, 0.25, 0.11)
        ctx.fill()
    # bubbles
    for x, y, r in ((120, 24, 3.5), (136, 30, 2.2), (64, 30, 2.8)):
        ctx.arc(x, y, r, 0, 2 * math.pi)
        ctx.set_source_rgba(0.6, 0.45, 0.3, 0.9)
        ctx.set_line_width(1.2)
        ctx.stroke()
        ctx.arc(x - r * 0.3, y - r * 0.3, r * 0.35, 0, 6.3)
        ctx.set_source_rgba(1, 1, 1, 0.7)
        ctx.fill()


def shooter_root(ctx):
    """The catapult's stand: an A-frame holding the arm's axle at (117, 24)."""
    ax, ay = 117, 24
    legs = [((46, 176), (ax - 6, ay + 4), 22, 3), ((186, 176), (ax + 8, ay + 4), 22, 4)]
    for (bx, by), (tx, ty), wdt, seed in legs:
        dx, dy = tx - bx, ty - by
        ln = math.hypot(dx, dy)
        nx, ny = -dy / ln * wdt / 2, dx / ln * wdt / 2
        ctx.move_to(bx + nx, by + ny)
        ctx.line_to(tx + nx * 0.8, ty + ny * 0.8)
        ctx.line_to(tx - nx * 0.8, ty - ny * 0.8)
        ctx.line_to(bx - nx, by - ny)
        ctx.close_path()
        wood_fill(ctx, WOOD, seed, vertical=True)
        ctx.set_source_rgba(*OUTLINE)
        ctx.set_line_width(3.5)
        ctx.stroke()
    # cross beam with rope lashings
    rounded_rect(ctx, 52, 112, 128, 18, 6)
    wood_fill(ctx, shade(WOOD, -0.05), 8)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(3)
    ctx.stroke()
    for x in (70, 162):
        for k in range(3):
            ctx.move_to(x - 6 + k * 4, 108)
            ctx.line_to(x - 2 + k * 4, 134)
        ctx.set_source_rgba(0.9, 0.8, 0.55)
        ctx.set_line_width(2.5)
        ctx.stroke()
    # axle bracket and bolt
    ctx.arc(ax, ay, 17, 0, 2 * math.pi)
    wood_fill(ctx, WOOD_LIGHT, 9)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(3.5)
    ctx.stroke()
    ctx.arc(ax, ay, 8, 0, 2 * math.pi)
    ctx.set_source(radial(ax - 2, ay - 2, 0, 9, [(0, (0.9, 0.9, 0.92)), (1, (0.4, 0.4, 0.45))]))
    ctx.fill_preserve()
    ctx.set_source_rgba(0.2, 0.2, 0.22)
    ctx.set_line_width(2)
    ctx.stroke()
    # tufts of grass at the feet
    for x in (30, 44, 58, 172, 186, 200):
        for lean in (-5, 0, 5):
            ctx.move_to(x - 3, 177)
            ctx.curve_to(x - 1, 170, x + lean, 165, x + lean, 160)
            ctx.curve_to(x + lean * 0.5, 166, x + 2, 171, x + 3, 177)
            ctx.close_path()
            ctx.set_source_rgba(*shade(GRASS, 0.1 if lean else -0.1))
            ctx.fill()


def shooter_stem(ctx):
    """The catapult's arm: a tapered plank turning on (44, 61); the rock rests on its right part."""
    top = lambda x: 34 + x * 0.034
    bottom = lambda x: 86 - x * 0.075
    ctx.move_to(20, top(20))
    for x in range(20, 291, 10):
        ctx.line_to(x, top(x))
    ctx.curve_to(296, top(290), 296, bottom(290), 290, bottom(290))
    for x in range(290, 19, -10):
        ctx.line_to(x, bottom(x))
    ctx.curve_to(2, bottom(20), 2, top(20), 20, top(20))
    ctx.close_path()
    wood_fill(ctx, WOOD, 31)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(3.5)
    ctx.stroke()
    # highlight along the top
    ctx.move_to(22, top(22) + 4)
    ctx.line_to(286, top(286) + 4)
    ctx.set_source_rgba(1, 0.9, 0.7, 0.4)
    ctx.set_line_width(3)
    ctx.stroke()
    # leather pad where the rock sits and rope bindings
    rounded_rect(ctx, 92, top(92) - 3, 66, 10, 4)
    ctx.set_source(linear(0, top(92) - 3, 0, top(92) + 7, [(0, (0.6, 0.3, 0.2)), (1, (0.4, 0.18, 0.1))]))
    fill_outlined(ctx, 2)
    for x in (200, 250):
        for k in range(4):
            xx = x + k * 4
            ctx.move_to(xx, top(xx) - 1)
            ctx.line_to(xx + 3, bottom(xx) + 1)
        ctx.set_source_rgba(0.92, 0.82, 0.55)
        ctx.set_line_width(2.5)
        ctx.stroke()
    ctx.arc(44, 61, 14, 0, 2 * math.pi)
    ctx.set_source(radial(40, 57, 0, 15, [(0, (0.85, 0.85, 0.88)), (1, (0.35, 0.35, 0.4))]))
    fill_outlined(ctx, 2.5)


def power_colours():
    return [(0, (0.2, 0.8, 0.25)), (0.45, (1.0, 0.9, 0.15)), (0.75, (1.0, 0.55, 0.1)), (1, (0.9, 0.12, 0.1))]


def pb(ctx):
    rounded_rect(ctx, 1.5, 1.5, 168, 22, 11)
    ctx.set_source(linear(0, 0, 171, 0, power_colours()))
    ctx.fill_preserve()
    path = ctx.copy_path()
    ctx.save()
    ctx.clip()
    rounded_rect(ctx, 6, 4, 158, 7, 3.5)
    ctx.set_source_rgba(1, 1, 1, 0.45)
    ctx.fill()
    ctx.rectangle(0, 15, 171, 10)
    ctx.set_source_rgba(0, 0, 0, 0.12)
    ctx.fill()
    for i in range(1, 10):
        x = i * 171 / 10
        ctx.move_to(x, 16)
        ctx.line_to(x, 22)
        ctx.set_source_rgba(0, 0, 0, 0.3)
        ctx.set_line_width(1.5)
        ctx.stroke()
    ctx.restore()
    ctx.append_path(path)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(3)
    ctx.stroke()


def pb_point(ctx):
    ctx.move_to(5.5, 1.5)
    ctx.line_to(9.5, 5)
    ctx.line_to(8, 24.5)
    ctx.line_to(3, 24.5)
    ctx.line_to(1.5, 5)
    ctx.close_path()
    ctx.set_source(linear(0, 0, 11, 0, [(0, (1, 1, 1)), (1, (0.8, 0.82, 0.9))]))
    fill_outlined(ctx, 2)


def frame_powerbar(ctx):
    """The board behind the power bar; the bar lies over its window (24..196, 22..48)."""
    wood_board(ctx, 4, 6, 196, 77, r=16, seed=41)
    rounded_rect(ctx, 20, 19, 179, 32, 13)
    ctx.set_source_rgba(*WOOD_DARK, 0.9)
    ctx.fill()
    label(ctx, "power", 110, 64, 120, 24, font="comic", fill=CREAM)
    for x in (13, 192):
        nail(ctx, x, 66, 2.6)


def boost(ctx):
    rounded_rect(ctx, 1.5, 1.5, 129, 18, 9)
    ctx.set_source(linear(0, 0, 132, 0, [(0, (0.1, 0.45, 1.0)), (0.6, (0.2, 0.8, 1.0)), (1, (0.6, 1.0, 1.0))]))
    ctx.fill_preserve()
    path = ctx.copy_path()
    ctx.save()
    ctx.clip()
    rounded_rect(ctx, 5, 3.5, 122, 6, 3)
    ctx.set_source_rgba(1, 1, 1, 0.55)
    ctx.fill()
    for i in range(8):
        x = 8 + i * 16
        ctx.move_to(x, 19)
        ctx.line_to(x + 8, 2)
        ctx.set_source_rgba(1, 1, 1, 0.15)
        ctx.set_line_width(4)
        ctx.stroke()
    ctx.restore()
    ctx.append_path(path)
    ctx.set_source_rgba(0.05, 0.15, 0.35)
    ctx.set_line_width(2.5)
    ctx.stroke()


def pause_bars(cx, cy, s):
    def draw(ctx):
        for dx in (-0.32, 0.32):
            rounded_rect(ctx, cx + dx * s - 0.16 * s, cy - 0.5 * s, 0.32 * s, s, 0.1 * s)
            icon_fill(ctx, CREAM, 4)
    return draw


def game_setting_icon(ctx):
    round_button(ctx, 28, 29, 25, base=WOOD, seed=51, face=pause_bars(28, 29, 22))


def background_score(ctx):
    """A sign hanging on two ropes; the best score sits on the upper line, the run's below."""
    for x in (44, 213):
        ctx.move_to(x, 0)
        ctx.line_to(x, 50)
        ctx.set_source_rgba(*OUTLINE)
        ctx.set_line_width(6)
        ctx.stroke()
        ctx.move_to(x, 0)
        ctx.line_to(x, 50)
        ctx.set_source_rgba(0.9, 0.78, 0.5)
        ctx.set_line_width(3.5)
        ctx.stroke()
    wood_board(ctx, 5, 40, 247, 132, r=22, seed=61, border=5)
    rounded_rect(ctx, 18, 54, 221, 94, 14)
    parchment_fill(ctx, 62)
    ctx.set_source_rgba(*WOOD_DARK, 0.8)
    ctx.set_line_width(2.5)
    ctx.stroke()
    ctx.move_to(28, 100)
    ctx.line_to(229, 100)
    ctx.set_source_rgba(*WOOD_DARK, 0.25)
    ctx.set_line_width(2)
    ctx.set_dash([6, 5])
    ctx.stroke()
    ctx.set_dash([])
    for x in (44, 213):
        nail(ctx, x, 47, 4)


def trophy(ctx, cx, cy, s):
    """A golden cup with a star, s its height."""
    k = s / 70
    ctx.save()
    ctx.translate(cx, cy)
    ctx.scale(k, k)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    # handles
    for side in (-1, 1):
        ctx.new_path()
        ctx.arc(side * 20, -14, 10, 0, 2 * math.pi)
        ctx.set_source_rgba(*OUTLINE)
        ctx.set_line_width(9)
        ctx.stroke()
        ctx.arc(side * 20, -14, 10, 0, 2 * math.pi)
        ctx.set_source_rgba(*GOLD)
        ctx.set_line_width(4.5)
        ctx.stroke()
    ctx.move_to(-22, -30)
    ctx.line_to(22, -30)
    ctx.curve_to(22, -2, 12, 8, 5, 10)
    ctx.line_to(5, 18)
    ctx.line_to(14, 24)
    ctx.line_to(-14, 24)
    ctx.line_to(-5, 18)
    ctx.line_to(-5, 10)
    ctx.curve_to(-12, 8, -22, -2, -22, -30)
    ctx.close_path()
    ctx.set_source(linear(-22, 0, 22, 0, [(0, GOLD_DARK), (0.35, (1, 0.95, 0.6)), (0.6, GOLD), (1, GOLD_DARK)]))
    fill_outlined(ctx, 3.5)
    rounded_rect(ctx, -18, 24, 36, 9, 2)
    ctx.set_source_rgba(*WOOD_DARK)
    ctx.fill_preserve()
    ctx.set_source_rgba(*OUTLINE)
    ctx.stroke()
    star_path(ctx, 0, -12, 10, 4.5)
    ctx.set_source_rgba(1, 1, 0.9)
    ctx.fill()
    ctx.restore()


def icon_highscore(ctx):
    # kept to the left of the frame: the score text starts close to its right edge
    glow(ctx, 27, 36, 30, (1, 0.9, 0.4), 0.5)
    trophy(ctx, 27, 36, 52)
    sparkle(ctx, 46, 15, 6)


def icon_currentscore(ctx):
    """A small arrow with speed lines: the distance of this throw."""
    ctx.save()
    for y, x0, x1 in ((4, 4, 16), (9, 1, 14), (14, 6, 17)):
        ctx.move_to(x0, y)
        ctx.line_to(x1, y)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_width(3)
    ctx.stroke()
    ctx.move_to(20, 5.5)
    ctx.line_to(36, 5.5)
    ctx.line_to(36, 1.5)
    ctx.line_to(48, 8.5)
    ctx.line_to(36, 15.5)
    ctx.line_to(36, 11.5)
    ctx.line_to(20, 11.5)
    ctx.close_path()
    ctx.set_source(linear(0, 1, 0, 16, [(0, (1, 0.95, 0.5)), (1, (1, 0.6, 0.1))]))
    fill_outlined(ctx, 2)
    ctx.restore()


def icon_new_score(ctx):
    star_path(ctx, 39.5, 35.5, 34, 26, points=12)
    ctx.set_source(radial(39.5, 30, 0, 36, [(0, (1, 0.6, 0.4)), (1, RED)]))
    fill_outlined(ctx, 3)
    label(ctx, "new!", 39.5, 36, 50, 26, font="comic", fill=(1, 1, 0.8))


def icon_on_post(ctx):
    """Posted: a speech bubble with a tick."""
    rounded_rect(ctx, 10, 14, 124, 96, 26)
    ctx.move_to(40, 106)
    ctx.line_to(30, 134)
    ctx.line_to(66, 108)
    ctx.set_source(linear(0, 14, 0, 134, [(0, (0.45, 0.65, 1)), (1, (0.18, 0.35, 0.8))]))
    fill_outlined(ctx, 4)
    ctx.move_to(42, 62)
    ctx.line_to(64, 84)
    ctx.line_to(104, 40)
    icon_stroke(ctx, 12, (1, 1, 1))


def panel_fb(ctx):
    parchment_panel(ctx, 4, 4, 482, 437, r=34, seed=71)
    ribbon(ctx, 245, 50, 300, 56, col=(0.25, 0.42, 0.8), text="share your score")
    ctx.arc(245, 230, 70, 0, 2 * math.pi)
    ctx.set_source_rgba(*shade(BLUE, -0.2), 0.2)
    ctx.fill()
    trophy(ctx, 245, 230, 110)


def plank_button(w, h, text, col=WOOD, seed=0, text_col=CREAM, size=None):
    """A wooden plank with its label; `size` fixes the lettering, so that planks of one row match."""
    def draw(ctx):
        wood_board(ctx, 3, 3, w - 6, h - 4, r=min(20, h / 3), base=col, seed=seed, border=4)
        label(ctx, text, w / 2, (h - 6) / 2 + 1, w - 36, (h - 12) * 0.62, font="comic", fill=text_col, size=size)
    return draw


def dimmer(ctx):
    ctx.set_source_rgba(0, 0, 0, 0.6)
    ctx.paint()


def play_icon(cx, cy, s):
    def draw(ctx):
        ctx.move_to(cx - s * 0.35, cy - s * 0.5)
        ctx.line_to(cx + s * 0.5, cy)
        ctx.line_to(cx - s * 0.35, cy + s * 0.5)
        ctx.close_path()
        icon_fill(ctx, CREAM, 6)
    return draw


def restart_icon(cx, cy, s):
    """A circular arrow running clockwise, its head at the top pointing into the gap."""
    def draw(ctx):
        r = s * 0.36
        a0, a1 = math.radians(-30), math.radians(240)
        ctx.new_path()
        ctx.arc(cx, cy, r, a0, a1)
        icon_stroke(ctx, s * 0.15)
        px, py = cx + r * math.cos(a1), cy + r * math.sin(a1)
        tx, ty = -math.sin(a1), math.cos(a1)
        nx, ny = math.cos(a1), math.sin(a1)
        h, w = s * 0.3, s * 0.22
        ctx.move_to(px + tx * h, py + ty * h)
        ctx.line_to(px - tx * h * 0.15 + nx * w, py - ty * h * 0.15 + ny * w)
        ctx.line_to(px - tx * h * 0.15 - nx * w, py - ty * h * 0.15 - ny * w)
        ctx.close_path()
        icon_fill(ctx, CREAM, 5)
    return draw


def home_icon(cx, cy, s):
    def draw(ctx):
        ctx.move_to(cx, cy - s * 0.5)
        ctx.line_to(cx + s * 0.52, cy - s * 0.02)
        ctx.line_to(cx + s * 0.36, cy - s * 0.02)
        ctx.line_to(cx + s * 0.36, cy + s * 0.46)
        ctx.line_to(cx + s * 0.1, cy + s * 0.46)
        ctx.line_to(cx + s * 0.1, cy + s * 0.16)
        ctx.line_to(cx - s * 0.1, cy + s * 0.16)
        ctx.line_to(cx - s * 0.1, cy + s * 0.46)
        ctx.line_to(cx - s * 0.36, cy + s * 0.46)
        ctx.line_to(cx - s * 0.36, cy - s * 0.02)
        ctx.line_to(cx - s * 0.52, cy - s * 0.02)
        ctx.close_path()
        icon_fill(ctx, CREAM, 6)
    return draw


def share_icon(cx, cy, s):
    def draw(ctx):
        pts = [(cx + s * 0.3, cy - s * 0.32), (cx - s * 0.3, cy), (cx + s * 0.3, cy + s * 0.32)]
        ctx.move_to(*pts[0])
        ctx.line_to(*pts[1])
        ctx.line_to(*pts[2])
        icon_stroke(ctx, s * 0.09)
        for x, y in pts:
            ctx.arc(x, y, s * 0.15, 0, 2 * math.pi)
            icon_fill(ctx, CREAM, 5)
    return draw


def game_button(text, col, icon, seed):
    def draw(ctx):
        cx, cy, r = 89.5, 72, 64
        round_button(ctx, cx, cy, r, base=WOOD, seed=seed)
        ctx.arc(cx, cy, r * 0.72, 0, 2 * math.pi)
        ctx.set_source(radial(cx - 10, cy - 14, 4, r * 0.8, [(0, shade(col, 0.35)), (0.7, col), (1, shade(col, -0.3))]))
        fill_outlined(ctx, 3)
        ellipse(ctx, cx - 6, cy - 28, 30, 12)
        ctx.set_source_rgba(1, 1, 1, 0.3)
        ctx.fill()
        icon(cx + (4 if icon is play_icon else 0), cy, 52)(ctx)
        label(ctx, text, cx, 160, 150, 34, font="comic", fill=CREAM, size=34, stroke=6)
    return draw


def button_share(ctx):
    cx, cy, r = 75, 60, 54
    round_button(ctx, cx, cy, r, base=WOOD, seed=81)
    ctx.arc(cx, cy, r * 0.72, 0, 2 * math.pi)
    ctx.set_source(radial(cx - 8, cy - 12, 4, r * 0.8, [(0, (0.55, 0.75, 1)), (0.7, (0.25, 0.5, 0.95)), (1, (0.12, 0.3, 0.7))]))
    fill_outlined(ctx, 3)
    share_icon(cx, cy, 46)(ctx)
    label(ctx, "share", cx, 130, 120, 28, font="comic", fill=CREAM, size=30, stroke=6)


def background_settings_ongame(ctx):
    """The pause and results panel: a framed parchment with a ribbon and a sunken score plate."""
    parchment_panel(ctx, 14, 40, 512, 478, r=40, seed=91)
    # score plate behind the score (panel y 197)
    rounded_rect(ctx, 95, 148, 350, 100, 24)
    ctx.set_source_rgba(*WOOD_DARK, 0.25)
    ctx.fill()
    rounded_rect(ctx, 99, 152, 342, 92, 21)
    ctx.set_source(linear(0, 152, 0, 244, [(0, (0.55, 0.36, 0.2, 0.5)), (1, (0.9, 0.78, 0.55, 0.35))]))
    ctx.fill()
    grass_tufts(ctx, 44, 496, 510, seed=92, height=15)
    leaf_sprig(ctx, 22, 90, -0.4, 56, seed=93)
    leaf_sprig(ctx, 518, 90, math.pi + 0.4, 56, seed=94)
    ribbon(ctx, 270, 58, 300, 60, col=(0.3, 0.62, 0.2))
    # three stars on the ribbon
    for dx, s in ((-70, 18), (0, 24), (70, 18)):
        star_path(ctx, 270 + dx, 54, s, s * 0.45)
        ctx.set_source(linear(0, 54 - s, 0, 54 + s, [(0, (1, 0.97, 0.6)), (1, GOLD)]))
        fill_outlined(ctx, 3)
    for x, y in ((44, 488), (496, 488)):
        nail(ctx, x, y, 5)


PICTURES = {
    "background_score": (257, 200, background_score),
    "background_settings_ongame": (540, 527, background_settings_ongame),
    "boost": (132, 21, boost),
    "button_fb_cancel": (139, 96, plank_button(139, 96, "cancel", col=(0.7, 0.3, 0.22), seed=102)),
    "button_fb_share": (139, 96, plank_button(139, 96, "share", col=(0.3, 0.45, 0.8), seed=103)),
    "button_share": (150, 146, button_share),
    "cloud": (250, 89, cloud),
    "dimmer": (182, 158, dimmer),
    "frame_powerbar": (200, 83, frame_powerbar),
    "game_button_quit": (179, 185, game_button("quit", (0.85, 0.22, 0.16), home_icon, 111)),
    "game_button_restart": (179, 185, game_button("restart", (0.95, 0.62, 0.12), restart_icon, 112)),
    "game_button_resume": (179, 185, game_button("resume", (0.3, 0.7, 0.2), play_icon, 113)),
    "game_setting_icon": (56, 65, game_setting_icon),
    "ground_0": (540, 105, ground_0),
    "ground_1": (540, 62, ground_1),
    "icon_currentscore": (51, 17, icon_currentscore),
    "icon_highscore": (71, 72, icon_highscore),
    "icon_new_score": (79, 71, icon_new_score),
    "icon_on_post": (144, 144, icon_on_post),
    "mud": (206, 47, mud),
    "panel_fb": (490, 445, panel_fb),
    "pb": (171, 25, pb),
    "pb_point": (11, 26, pb_point),
    "shooter_root": (206, 177, shooter_root),
    "shooter_stem": (296, 101, shooter_stem),
}


def frames():
    return {name: picture(w, h, fn) for name, (w, h, fn) in PICTURES.items()}
