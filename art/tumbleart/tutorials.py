"""The nine tutorial animations: a pointing hand shows each move on a small patch of meadow."""

import math

import cairo

from .draw import (CREAM, GRASS, GRASS_DARK, GRASS_LIGHT, OUTLINE, canvas, ellipse, fill_outlined, glow, label, linear,
                   pixels, radial, rock, rounded_rect, shade, sparkle)
from .anims import MUSHROOM_SQUASH, flame_ring, golden_leaf, meteor, mushroom_picture
from .game import mud as mud_picture
from .game import shooter_root, shooter_stem, boost, pb, pb_point
from .panels import sign_button, upgrade_tag, icon_power

W, H = 446, 404
GROUND = 330


def hand(ctx, x, y, pressed=False, angle=-0.35):
    """A cartoon glove whose index fingertip is at (x, y)."""
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(angle)
    s = 0.92 if pressed else 1.0
    ctx.scale(s, s)
    ctx.new_path()
    # finger
    rounded_rect(ctx, -9, 0, 18, 52, 9)
    # palm with folded fingers
    rounded_rect(ctx, -12, 36, 50, 50, 16)
    for k in range(3):
        rounded_rect(ctx, 6 + k * 11, 28 + k * 2, 13, 26, 6.5)
    # thumb
    ctx.new_sub_path()
    ctx.save()
    ctx.translate(-14, 58)
    ctx.rotate(-0.7)
    rounded_rect(ctx, -7, -16, 14, 30, 7)
    ctx.restore()
    path = ctx.copy_path()
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(7)
    ctx.stroke()
    ctx.append_path(path)
    ctx.set_source(linear(-12, 0, 38, 86, [(0, (1, 1, 1)), (1, (0.85, 0.88, 0.95))]))
    ctx.fill()
    # cuff
    rounded_rect(ctx, -10, 80, 50, 16, 6)
    ctx.set_source_rgba(0.3, 0.55, 0.9)
    fill_outlined(ctx, 3)
    ctx.restore()


def ripple(ctx, x, y, t):
    """Rings spreading from a touch, t from 0 to 1."""
    if not 0 <= t <= 1:
        return
    for k in range(2):
        tt = t - k * 0.25
        if 0 <= tt <= 1:
            ctx.arc(x, y, 8 + 34 * tt, 0, 2 * math.pi)
            ctx.set_source_rgba(1, 1, 1, 0.9 * (1 - tt))
            ctx.set_line_width(4)
            ctx.stroke()


def meadow(ctx, x0=40, x1=406, y=GROUND):
    """A strip of grass for the scene to stand on."""
    rounded_rect(ctx, x0, y, x1 - x0, 30, 15)
    ctx.set_source(linear(0, y, 0, y + 30, [(0, GRASS_LIGHT), (0.5, GRASS), (1, GRASS_DARK)]))
    fill_outlined(ctx, 3)
    for k in range(int((x1 - x0) / 14)):
        x = x0 + 10 + k * 14
        ctx.move_to(x - 3, y + 6)
        ctx.curve_to(x - 1, y - 2, x + 2, y - 6, x + 3 + (k % 3), y - 10)
        ctx.curve_to(x + 1, y - 2, x + 2, y + 2, x + 3, y + 6)
        ctx.close_path()
        ctx.set_source_rgba(*shade(GRASS, (k % 3 - 1) * 0.15))
        ctx.fill()


def picture_at(ctx, fn, x, y, scale=1.0, rotate=0.0, pivot=(0, 0)):
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(rotate)
    ctx.scale(scale, scale)
    ctx.translate(-pivot[0], -pivot[1])
    fn(ctx)
    ctx.restore()


def launcher(ctx, angle, rock_on=True):
    """The catapult at reduced size; returns where the rock sits."""
    k = 0.6
    root_x, root_y = 130, GROUND - 45
    pivot = (root_x - 103 * k + 117 * k, root_y - 88.5 * k + 24 * k)
    picture_at(ctx, shooter_stem, pivot[0], pivot[1], k, angle, pivot=(44, 61))
    rx, ry = 124 - 44, 41 - 61 - 22
    ca, sa = math.cos(angle), math.sin(angle)
    rock_pos = (pivot[0] + (rx * ca - ry * sa) * k, pivot[1] + (rx * sa + ry * ca) * k)
    if rock_on:
        rock(ctx, rock_pos[0], rock_pos[1], 0.8)
    picture_at(ctx, shooter_root, root_x - 103 * k, root_y - 88.5 * k, k)
    return rock_pos, pivot


def tap_and_aim(ctx, i, n):
    meadow(ctx)
    t = i / (n - 1)
    # approach (0-0.3), press (0.3-0.4), drag up (0.4-0.85), hold
    drag = min(1, max(0, (t - 0.4) / 0.45))
    angle = -0.6 * (0.5 - 0.5 * math.cos(math.pi * drag))
    rock_pos, pivot = launcher(ctx, angle)
    grip = (pivot[0] + 150 * 0.6 * math.cos(angle), pivot[1] + 150 * 0.6 * math.sin(angle) - 4)
    if t < 0.3:
        u = t / 0.3
        hx, hy = grip[0] + 120 * (1 - u), grip[1] + 70 * (1 - u)
        hand(ctx, hx, hy)
    else:
        ripple(ctx, grip[0], grip[1], (t - 0.3) / 0.35)
        hand(ctx, grip[0], grip[1], pressed=True)
    # dashed aim arc
    if drag > 0:
        ctx.new_path()
        ctx.arc(pivot[0], pivot[1], 120, angle - 0.05, 0.05)
        ctx.set_source_rgba(1, 1, 1, 0.8)
        ctx.set_line_width(3)
        ctx.set_dash([6, 6])
        ctx.stroke()
        ctx.set_dash([])


def release_to_launch(ctx, i, n):
    meadow(ctx)
    t = i / (n - 1)
    angle = -0.6 * max(0, 1 - t * 3)
    rock_pos, pivot = launcher(ctx, angle, rock_on=t == 0)
    grip = (pivot[0] + 90 * math.cos(-0.6), pivot[1] + 90 * math.sin(-0.6) - 4)
    # the hand lifts away
    hand(ctx, grip[0] + 20 * t, grip[1] - 60 * min(1, t * 2.5), pressed=False, angle=-0.35 + 0.2 * t)
    if t > 0:
        sx, sy = rock_pos
        for k in range(6):
            u = t - k * 0.05
            if u > 0:
                x = sx + 300 * u
                y = sy - 220 * u + 260 * u * u
                if k == 0:
                    rock(ctx, x, y, 0.8)
                else:
                    ctx.arc(x, y, 8 - k, 0, 2 * math.pi)
                    ctx.set_source_rgba(1, 1, 1, 0.6 - k * 0.09)
                    ctx.fill()


def tap_the_screen(ctx, i, n):
    """Hold to boost: the rock rises on its booster flame while the finger is down."""
    meadow(ctx, 72, 366, GROUND)
    t = i / n
    cycle = (t * 3) % 1.0
    held = cycle < 0.6
    x, y = 140 + 120 * t, 240 - 80 * math.sin(math.pi * t)
    if held:
        flame_ring(ctx, x, y, (i % 5) / 5, 1.0)
    rock(ctx, x, y, 1.1)
    hx, hy = 316, 152
    if held:
        ripple(ctx, hx, hy, cycle / 0.6)
    hand(ctx, hx, hy + (0 if held else -26), pressed=held)


def energy_will_be(ctx, i, n):
    """The booster gauge drains while the finger holds, and fills again."""
    t = i / (n - 1)
    level = 1 - min(1, t / 0.7)
    if t > 0.85:
        level = (t - 0.85) / 0.15
    ctx.save()
    ctx.translate(90, 120)
    ctx.scale(2, 2)
    rounded_rect(ctx, -6, -6, 144, 33, 12)
    ctx.set_source_rgba(0.2, 0.12, 0.05, 0.9)
    ctx.fill()
    ctx.rectangle(0, 0, 132 * max(level, 0.001), 21)
    ctx.clip()
    boost(ctx)
    ctx.restore()
    held = t <= 0.7
    rock_y = 250 - 40 * math.sin(math.pi * min(1, t / 0.7)) if held else 250
    if held and level > 0:
        flame_ring(ctx, 150, rock_y, (i % 5) / 5, 0.9)
    rock(ctx, 150, rock_y, 1.1)
    if held:
        ripple(ctx, 330, 260, (t * 3) % 1.0)
    hand(ctx, 330, 260 + (0 if held else -30), pressed=held)


def leafpoint_scene(ctx, i, n):
    meadow(ctx)
    t = i / (n - 1)
    lx, ly = 250, 190
    x, y = 60 + 320 * t, 280 - 150 * math.sin(math.pi * t)
    taken = x > lx - 10
    if not taken:
        golden_leaf(ctx, lx, ly, 2 * math.pi * t * 2, size=0.5)
    else:
        u = min(1, (x - lx + 10) / 120)
        for k in range(6):
            a = 2 * math.pi * k / 6
            sparkle(ctx, lx + math.cos(a) * 40 * u, ly + math.sin(a) * 40 * u, 12 * (1 - u) + 1, alpha=1 - u)
        label(ctx, "+10", lx, ly - 30 - 40 * u, 90, 46, font="comic",
              gradient=[(0, (1, 0.95, 0.5)), (1, (1, 0.6, 0.1))], stroke=6)
    rock(ctx, x, y, 1.0, tint=(1, 0.8, 0.2), tint_amount=0.5 if taken else 0.0)


def meteor_scene(ctx, i, n):
    meadow(ctx)
    t = i / (n - 1)
    mx, my = 260, 180
    x, y = 60 + 320 * t, 290 - 160 * math.sin(math.pi * t)
    taken = x > mx - 20
    if not taken:
        ctx.save()
        ctx.translate(mx, my)
        ctx.scale(0.55, 0.55)
        meteor(ctx, 0, 0, (t * 3) % 1.0)
        ctx.restore()
    else:
        u = min(1, (x - mx + 20) / 120)
        ctx.arc(mx, my, 20 + 60 * u, 0, 2 * math.pi)
        ctx.set_source_rgba(0.5, 0.85, 1, 1 - u)
        ctx.set_line_width(6 * (1 - u) + 1)
        ctx.stroke()
        label(ctx, "+1", mx, my - 30 - 40 * u, 70, 46, font="comic",
              gradient=[(0, (0.8, 0.95, 1)), (1, (0.3, 0.6, 1))], stroke=6)
    rock(ctx, x, y, 1.0, tint=(0.3, 0.6, 1), tint_amount=0.5 if taken else 0.0)


def mud_scene(ctx, i, n):
    meadow(ctx)
    t = i / (n - 1)
    picture_at(ctx, mud_picture, 250, GROUND - 24, 1.0, pivot=(103, 23))
    # the rock rolls in fast and stops in the mud
    u = 1 - (1 - min(1, t / 0.8)) ** 2
    x = 60 + 200 * u
    y = GROUND - 24 - (10 * abs(math.sin(t * 9)) if t < 0.4 else 0)
    rock(ctx, x, y, 1.0, tint=(0.36, 0.22, 0.1), tint_amount=0.7 * max(0, (t - 0.45) / 0.55))
    if t > 0.45:
        v = (t - 0.45) / 0.55
        for k in range(6):
            a = math.radians(200 + k * 28)
            ctx.arc(x + math.cos(a) * 40 * v, y - 6 + math.sin(a) * 36 * v + 30 * v * v, 5 * (1 - v) + 1, 0, 2 * math.pi)
            ctx.set_source_rgba(0.36, 0.22, 0.1, 1 - v)
            ctx.fill()


def mushroom_scene(ctx, i, n):
    meadow(ctx)
    t = i / (n - 1)
    k = min(len(MUSHROOM_SQUASH) - 1, int(max(0, t - 0.35) / 0.65 * 13)) if t > 0.35 else 0
    sx, sy = MUSHROOM_SQUASH[k]
    mushroom_picture(ctx, 223, GROUND + 4, sx, sy, size=0.9)
    if t <= 0.35:
        u = t / 0.35
        x, y = 80 + 130 * u, 60 + 140 * u * u
    else:
        u = (t - 0.35) / 0.65
        x, y = 210 + 180 * u, 200 - 170 * math.sin(math.pi * u * 0.8)
    rock(ctx, x, y, 1.0)


def the_power_of(ctx, i, n):
    """The upgrade screen's buy button being tapped: the power tag glows and a star pops."""
    t = i / n
    picture_at(ctx, upgrade_tag("power", icon_power, (0.8, 0.25, 0.15)), 70, 150, 1.4)
    glow(ctx, 182, 202, 130, (1, 0.8, 0.3), 0.25 + 0.2 * math.sin(2 * math.pi * t))
    picture_at(ctx, sign_button(True), 320, 178, 1.3)
    press = t < 0.25
    if press:
        ripple(ctx, 346, 206, t / 0.25)
    hand(ctx, 346, 206 + (0 if press else -24 * min(1, (t - 0.25) * 6)), pressed=press)
    u = t
    label(ctx, "+1", 346, 150 - 60 * u, 70, 48, font="comic",
          gradient=[(0, (1, 0.95, 0.5)), (1, (1, 0.6, 0.1))], stroke=6)


SCENES = {
    "tutorialEnergyWillBe": energy_will_be,
    "tutorialLeafpoint": leafpoint_scene,
    "tutorialMeteor": meteor_scene,
    "tutorialMud": mud_scene,
    "tutorialMushroom": mushroom_scene,
    "tutorialReleaseToLaunch": release_to_launch,
    "tutorialTapAndAim": tap_and_aim,
    "tutorialTapTheScreen": tap_the_screen,
    "tutorialThePowerOf": the_power_of,
}


def render(name, count):
    out = []
    for i in range(count):
        surface, ctx = canvas(W, H)
        SCENES[name](ctx, i, count)
        out.append(pixels(surface))
    return out
