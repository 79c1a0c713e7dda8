"""The application icon: the rock flying over the meadow past a mushroom, on a rounded tile of
sky. Drawn as vectors at every size the desktop asks for, so that the small ones stay crisp."""

import os

import cairo

from .anims import mushroom_picture
from .draw import (GRASS, GRASS_DARK, GRASS_LIGHT, OUTLINE, SOIL, SOIL_DARK, grass_tufts, linear, picture, rock,
                   rounded_rect)
from .game import cloud
from .pack import write_png

# The sizes of the hicolor theme the desktop picks from.
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
BASE = 512.0


def band(ctx, y_left, y_right, bulge):
    """The area under a gentle curve from the left edge to the right one."""
    ctx.move_to(0, y_left)
    ctx.curve_to(BASE * 0.35, y_left - bulge, BASE * 0.65, y_right - bulge, BASE, y_right)
    ctx.line_to(BASE, BASE)
    ctx.line_to(0, BASE)
    ctx.close_path()


def draw_icon(ctx, size):
    ctx.scale(size / BASE, size / BASE)
    margin, radius = 20, 100
    rounded_rect(ctx, margin, margin, BASE - 2 * margin, BASE - 2 * margin, radius)
    tile = ctx.copy_path()
    ctx.save()
    ctx.clip()
    # sky
    ctx.set_source(linear(0, 0, 0, BASE, [(0, (0.36, 0.68, 0.98)), (0.7, (0.72, 0.88, 1.0)),
                                           (1, (0.9, 0.96, 1.0))]))
    ctx.paint()
    ctx.save()
    ctx.translate(40, 64)
    ctx.scale(0.8, 0.8)
    cloud(ctx)
    ctx.restore()
    # the meadow: a grassy hill over a bank of soil, a mushroom on it
    band(ctx, 372, 350, 30)
    ctx.set_source(linear(0, 330, 0, 440, [(0, GRASS_LIGHT), (0.5, GRASS), (1, GRASS_DARK)]))
    ctx.fill()
    if size >= 48:
        grass_tufts(ctx, 24, BASE - 24, 362, seed=3, height=18)
    band(ctx, 446, 432, 10)
    ctx.set_source(linear(0, 430, 0, BASE, [(0, SOIL), (1, SOIL_DARK)]))
    ctx.fill_preserve()
    ctx.set_source_rgba(*OUTLINE, 0.6)
    ctx.set_line_width(4)
    ctx.stroke()
    mushroom_picture(ctx, 124, 404, size=0.8)
    # the rock, thrown up and to the right, speed lines behind it
    if size >= 32:
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        for dy, length, width in ((-44, 100, 13), (-4, 130, 15), (36, 84, 11)):
            ctx.move_to(252 - length, 186 + dy + length * 0.4)
            ctx.line_to(252, 186 + dy)
            ctx.set_source_rgba(1, 1, 1, 0.85)
            ctx.set_line_width(width)
            ctx.stroke()
    rock(ctx, 336, 178, scale=3.7)
    ctx.restore()
    # the tile's rim
    ctx.append_path(tile)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(max(10.0, 1.5 * BASE / size))
    ctx.stroke()


def icon(size):
    return picture(size, size, lambda ctx: draw_icon(ctx, size))


def write_icons(res):
    for size in SIZES:
        write_png(os.path.join(res, "icons", "tumblet_%d.png" % size), icon(size))
    return "%d sizes" % len(SIZES)

