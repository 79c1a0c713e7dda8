"""Frames of the animation sheets (everything but the tutorials)."""

import math

import cairo
import numpy as np

from .draw import (CREAM, GOLD, GOLD_DARK, GRASS, GRASS_DARK, OUTLINE, WOOD, WOOD_DARK, canvas, ellipse,
                   fill_outlined, glow, label, linear, mix, pixels, radial, rgba, rock, rock_path, rounded_rect, shade,
                   smooth_closed, sparkle, star_path, wood_board, wood_fill)


def frames_of(w, h, count, draw):
    out = []
    for i in range(count):
        surface, ctx = canvas(w, h)
        draw(ctx, i, count)
        out.append(pixels(surface))
    return out


def ease_out_back(t, s=1.7):
    t -= 1
    return t * t * ((s + 1) * t + s) + 1


# ---------------------------------------------------------------- leaf point


def leaf_shape(ctx, length, width):
    """A leaf pointing up, its stem end at the origin."""
    ctx.move_to(0, 0)
    ctx.curve_to(width * 0.9, -length * 0.2, width * 0.75, -length * 0.75, 0, -length)
    ctx.curve_to(-width * 0.75, -length * 0.75, -width * 0.9, -length * 0.2, 0, 0)
    ctx.close_path()


def golden_leaf(ctx, cx, cy, turn, tilt=-0.25, shine=0.0, size=1.0):
    """The collectible leaf; turn is the angle about its long axis (radians)."""
    c = math.cos(turn)
    sx = max(0.12, abs(c))
    back = c < 0
    length, width = 150 * size, 62 * size
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(tilt)
    ctx.translate(0, length * 0.5)
    ctx.scale(sx, 1)
    # stem
    ctx.move_to(0, 0)
    ctx.curve_to(2, 12, -4, 24, -10, 30)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(9 / sx if sx > 0.3 else 9)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.stroke()
    ctx.move_to(0, 0)
    ctx.curve_to(2, 12, -4, 24, -10, 30)
    ctx.set_source_rgba(*(GOLD_DARK if back else (0.95, 0.68, 0.1)))
    ctx.set_line_width(5)
    ctx.stroke()
    leaf_shape(ctx, length, width)
    face_a = (0.95, 0.62, 0.05) if back else (1.0, 0.78, 0.12)
    face_b = (1.0, 0.86, 0.35) if back else (1.0, 0.97, 0.6)
    ctx.set_source(linear(-width, 0, width, -length, [(0, shade(face_a, -0.15)), (0.5, face_a), (1, face_b)]))
    ctx.fill_preserve()
    path = ctx.copy_path()
    ctx.save()
    ctx.clip()
    # veins
    ctx.move_to(0, -4)
    ctx.curve_to(2, -length * 0.4, 1, -length * 0.7, 0, -length * 0.94)
    for k in range(1, 6):
        y = -length * k / 6.5
        for side in (-1, 1):
            ctx.move_to(0, y)
            ctx.curve_to(side * width * 0.2, y - 8, side * width * 0.45, y - 18, side * width * 0.6, y - 26)
    ctx.set_source_rgba(*GOLD_DARK, 0.8)
    ctx.set_line_width(2.2)
    ctx.stroke()
    # moving shine band
    if shine > -1:
        band = -length * (1.2 - shine * 1.4)
        ctx.move_to(-width, band + 30)
        ctx.line_to(width, band - 10)
        ctx.line_to(width, band - 30)
        ctx.line_to(-width, band + 10)
        ctx.close_path()
        ctx.set_source_rgba(1, 1, 0.9, 0.55)
        ctx.fill()
    ctx.restore()
    ctx.append_path(path)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(3.5 / max(sx, 0.35))
    ctx.stroke()
    ctx.restore()


def leafpoint(ctx, i, n):
    t = i / n
    cx, cy = 93, 244 - 5 * math.sin(2 * math.pi * t)
    glow(ctx, cx, cy, 74, (1, 0.85, 0.3), 0.35 + 0.1 * math.sin(2 * math.pi * t))
    golden_leaf(ctx, cx, cy, 2 * math.pi * t, tilt=-0.2, shine=(t * 1.6) % 1.6 - 0.3, size=0.84)
    for k, (dx, dy, ph) in enumerate(((-48, -62, 0.0), (46, -26, 0.33), (-40, 54, 0.66), (44, 62, 0.15))):
        a = math.sin(math.pi * ((t + ph) % 1.0))
        sparkle(ctx, cx + dx, cy + dy, 11 * a, (1, 1, 0.8), a, rot=t * 2)


# ---------------------------------------------------------------- mushroom


MUSHROOM_SQUASH = [(1.0, 1.0), (1.18, 0.8), (1.32, 0.64), (1.22, 0.76), (0.9, 1.12), (0.82, 1.24), (0.9, 1.12),
                   (1.08, 0.92), (1.12, 0.88), (1.04, 0.97), (0.97, 1.04), (1.02, 0.99), (0.99, 1.01), (1.0, 1.0)]


def mushroom_picture(ctx, cx, base_y, sx=1.0, sy=1.0, size=1.0):
    """The red-capped, white-spotted mushroom standing on base_y; sx, sy squash it."""
    ctx.save()
    ctx.translate(cx, base_y)
    ctx.scale(sx * size, sy * size)
    # stem
    ctx.move_to(-26, 0)
    ctx.curve_to(-30, -30, -24, -58, -20, -78)
    ctx.line_to(20, -78)
    ctx.curve_to(24, -58, 30, -30, 26, 0)
    ctx.close_path()
    ctx.set_source(linear(-28, 0, 28, 0, [(0, (0.92, 0.86, 0.74)), (0.4, (1, 0.98, 0.92)), (1, (0.8, 0.72, 0.6))]))
    fill_outlined(ctx, 3.5)
    # gills under the cap
    ellipse(ctx, 0, -80, 62, 12)
    ctx.set_source_rgba(0.9, 0.78, 0.65)
    fill_outlined(ctx, 3)
    # cap
    ctx.move_to(-84, -78)
    ctx.curve_to(-92, -150, 92, -150, 84, -78)
    ctx.curve_to(60, -64, -60, -64, -84, -78)
    ctx.close_path()
    ctx.set_source(radial(-20, -128, 6, 100, [(0, (1, 0.45, 0.38)), (0.55, (0.88, 0.12, 0.1)), (1, (0.6, 0.05, 0.05))]))
    ctx.fill_preserve()
    path = ctx.copy_path()
    ctx.save()
    ctx.clip()
    for x, y, r in ((-46, -100, 13), (-8, -126, 11), (30, -104, 15), (60, -86, 8), (-70, -82, 7), (8, -88, 7),
                    (-30, -132, 6), (52, -124, 7)):
        ellipse(ctx, x, y, r, r * 0.85)
        ctx.set_source_rgba(1, 0.98, 0.93)
        ctx.fill()
    ellipse(ctx, -30, -124, 30, 10)
    ctx.set_source_rgba(1, 1, 1, 0.35)
    ctx.fill()
    ctx.restore()
    ctx.append_path(path)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(4)
    ctx.stroke()
    ctx.restore()


def mushroom(ctx, i, n):
    sx, sy = MUSHROOM_SQUASH[i]
    mushroom_picture(ctx, 125, 192, sx, sy)
    # a few grass blades at the foot
    for x, lean in ((88, -6), (98, 4), (150, -4), (160, 6), (124, 2)):
        ctx.move_to(x - 3, 196)
        ctx.curve_to(x - 1, 188, x + lean, 182, x + lean, 176)
        ctx.curve_to(x + lean * 0.5, 184, x + 2, 190, x + 3, 196)
        ctx.close_path()
        ctx.set_source_rgba(*shade(GRASS, 0.05))
        ctx.fill()


# ---------------------------------------------------------------- booster gauge frame


def perimeter_point(x, y, w, h, r, s):
    """Point at arc length fraction s along a rounded rectangle's outline (clockwise from top-left)."""
    straight = [w - 2 * r, h - 2 * r, w - 2 * r, h - 2 * r]
    arc = math.pi * r / 2
    total = sum(straight) + 4 * arc
    d = (s % 1.0) * total
    corners = [(x + w - r, y + r, -math.pi / 2), (x + w - r, y + h - r, 0), (x + r, y + h - r, math.pi / 2),
               (x + r, y + r, math.pi)]
    starts = [(x + r, y), (x + w, y + r), (x + w - r, y + h), (x, y + h - r)]
    dirs = [(1, 0), (0, 1), (-1, 0), (0, -1)]
    for k in range(4):
        if d <= straight[k]:
            return starts[k][0] + dirs[k][0] * d, starts[k][1] + dirs[k][1] * d
        d -= straight[k]
        if d <= arc:
            ccx, ccy, a0 = corners[k]
            a = a0 + d / r
            return ccx + r * math.cos(a), ccy + r * math.sin(a)
        d -= arc
    return x + r, y


def bolt(ctx, cx, cy, s):
    pts = [(0.15, -0.5), (-0.3, 0.08), (-0.02, 0.08), (-0.15, 0.5), (0.3, -0.1), (0.02, -0.1)]
    ctx.move_to(cx + pts[0][0] * s, cy + pts[0][1] * s)
    for px, py in pts[1:]:
        ctx.line_to(cx + px * s, cy + py * s)
    ctx.close_path()


def powerbarbackground(ctx, i, n):
    """The booster gauge's frame; the gauge lies over its window (20..152, 25..47). Sparks of
    energy run round the window and the bolt underneath pulses."""
    t = i / n
    ctx.rectangle(11, 13, 155, 58)  # the frame stays small enough for 11 frames to pack tightly
    ctx.clip()
    wood_board(ctx, 13, 14.5, 150, 57, r=18, seed=201, border=3.5, shadow=False)
    rounded_rect(ctx, 16, 21, 140, 30, 13)
    ctx.set_source_rgba(0.05, 0.1, 0.22, 0.92)
    ctx.fill()
    for k in range(3):
        x, y = perimeter_point(16, 21, 140, 30, 13, t + k / 3)
        glow(ctx, x, y, 9, (0.4, 0.85, 1.0), 0.9)
        ctx.arc(x, y, 2.2, 0, 2 * math.pi)
        ctx.set_source_rgba(1, 1, 1, 0.95)
        ctx.fill()
    rounded_rect(ctx, 16, 21, 140, 30, 13)
    ctx.set_source_rgba(0.45, 0.85, 1.0, 0.35 + 0.25 * math.sin(2 * math.pi * t))
    ctx.set_line_width(2.2)
    ctx.stroke()
    p = 1 + 0.15 * math.sin(2 * math.pi * t)
    for bx in (58, 88, 118):
        glow(ctx, bx, 60, 8 * p, (1, 0.9, 0.3), 0.5)
        bolt(ctx, bx, 60, 13 * p)
        ctx.set_source(linear(0, 53, 0, 67, [(0, (1, 1, 0.6)), (1, GOLD)]))
        fill_outlined(ctx, 1.5)


# ---------------------------------------------------------------- power-up meteor


def meteor(ctx, cx, cy, t, scale=1.0):
    """The glowing blue meteor, t in [0, 1) its pulse phase."""
    pulse = 1 + 0.08 * math.sin(2 * math.pi * t)
    glow(ctx, cx, cy, 112 * pulse * scale, (0.3, 0.6, 1.0), 0.55)
    # a comet tail streaming up and to the right, flickering
    direction = math.radians(-40)
    dx, dy = math.cos(direction), math.sin(direction)
    px_, py_ = -dy, dx
    for layer, (col, width, length, alpha) in enumerate((((0.2, 0.45, 1.0), 40, 104, 0.55),
                                                         ((0.35, 0.7, 1.0), 32, 92, 0.75),
                                                         ((0.75, 0.92, 1.0), 22, 74, 0.85),
                                                         ((1, 1, 1), 12, 50, 0.8))):
        wob = math.sin(2 * math.pi * (t * 2 + layer * 0.21))
        ln = (length + 12 * math.sin(2 * math.pi * (t + layer * 0.3))) * scale
        wd = width * scale
        tipx = cx + dx * ln + px_ * wob * 10 * scale
        tipy = cy + dy * ln + py_ * wob * 10 * scale
        ax, ay = cx + px_ * wd, cy + py_ * wd
        bx, by = cx - px_ * wd, cy - py_ * wd
        ctx.move_to(ax, ay)
        ctx.curve_to(ax + dx * ln * 0.4, ay + dy * ln * 0.4, tipx - px_ * wd * 0.3 - dx * ln * 0.2,
                     tipy - py_ * wd * 0.3 - dy * ln * 0.2, tipx, tipy)
        ctx.curve_to(tipx - px_ * wd * 0.6 - dx * ln * 0.25, tipy - py_ * wd * 0.6 - dy * ln * 0.25,
                     bx + dx * ln * 0.35, by + dy * ln * 0.35, bx, by)
        ctx.arc_negative(cx, cy, wd, math.atan2(by - cy, bx - cx), math.atan2(ay - cy, ax - cx))
        ctx.close_path()
        ctx.set_source(radial(cx, cy, wd * 0.5, ln, [(0, rgba(col, alpha)), (0.7, rgba(col, alpha * 0.6)),
                                                     (1, rgba(col, 0))]))
        ctx.fill()
    # embers drifting off the tail
    for k in range(6):
        u = (t + k / 6) % 1.0
        side = math.sin(k * 2.3) * 22
        ex = cx + dx * (46 + 62 * u) * scale + px_ * side * scale
        ey = cy + dy * (46 + 62 * u) * scale + py_ * side * scale
        sparkle(ctx, ex, ey, 6 * (1 - u) * scale + 0.5, (0.8, 0.95, 1), 1 - u, rot=u * 3)
    r = 44 * scale * (1 + 0.04 * math.sin(2 * math.pi * t))
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source(radial(cx - r * 0.3, cy - r * 0.35, r * 0.1, r * 1.1,
                          [(0, (0.95, 1, 1)), (0.35, (0.45, 0.8, 1)), (0.8, (0.12, 0.38, 0.95)), (1, (0.05, 0.2, 0.6))]))
    ctx.fill_preserve()
    path = ctx.copy_path()
    ctx.save()
    ctx.clip()
    # craters / facets turning with the pulse
    for k in range(5):
        a = 2 * math.pi * (k / 5 + t * 0.25)
        px, py = cx + math.cos(a) * r * 0.55, cy + math.sin(a) * r * 0.4
        ellipse(ctx, px, py, r * 0.16, r * 0.12)
        ctx.set_source_rgba(0.05, 0.2, 0.6, 0.35)
        ctx.fill()
    ellipse(ctx, cx - r * 0.3, cy - r * 0.4, r * 0.35, r * 0.2)
    ctx.set_source_rgba(1, 1, 1, 0.6)
    ctx.fill()
    ctx.restore()
    ctx.append_path(path)
    ctx.set_source_rgba(0.03, 0.12, 0.4)
    ctx.set_line_width(3.5 * scale)
    ctx.stroke()
    # orbiting sparks
    for k in range(4):
        a = 2 * math.pi * (t + k / 4)
        px, py = cx + math.cos(a) * 66 * scale, cy + math.sin(a) * 26 * scale - 8
        front = math.sin(a) > 0
        sparkle(ctx, px, py, (9 if front else 6) * scale, (0.85, 0.95, 1), 1.0 if front else 0.6, rot=a)


def powerup(ctx, i, n):
    meteor(ctx, 181, 157, i / n)


# ---------------------------------------------------------------- rock effects


def flame_tongue(ctx, cx, cy, a, r0, length, width, swirl):
    """One licking flame rooted on the circle r0 at angle a, its tip bent by swirl."""
    b0, b1 = a - width / 2, a + width / 2
    tip_a = a + swirl
    tx, ty = cx + math.cos(tip_a) * (r0 + length), cy + math.sin(tip_a) * (r0 + length)
    ctx.move_to(cx + math.cos(b0) * r0, cy + math.sin(b0) * r0)
    ctx.curve_to(cx + math.cos(b0) * (r0 + length * 0.5), cy + math.sin(b0) * (r0 + length * 0.5),
                 cx + math.cos(tip_a - width * 0.15) * (r0 + length * 0.8),
                 cy + math.sin(tip_a - width * 0.15) * (r0 + length * 0.8), tx, ty)
    ctx.curve_to(cx + math.cos(tip_a + width * 0.1) * (r0 + length * 0.6),
                 cy + math.sin(tip_a + width * 0.1) * (r0 + length * 0.6),
                 cx + math.cos(b1) * (r0 + length * 0.3), cy + math.sin(b1) * (r0 + length * 0.3),
                 cx + math.cos(b1) * r0, cy + math.sin(b1) * r0)
    ctx.arc_negative(cx, cy, r0, b1, b0)
    ctx.close_path()


def flame_ring(ctx, cx, cy, phase, strength, reach=17):
    """Booster flames licking round the rock; phase in [0, 1) loops."""
    if strength <= 0:
        return
    glow(ctx, cx, cy, 26 + reach * strength * 1.1, (1, 0.55, 0.1), 0.75 * strength)
    ctx.arc(cx, cy, 24 + 6 * strength, 0, 2 * math.pi)
    ctx.set_source_rgba(1, 0.45, 0.08, 0.85 * strength)
    ctx.fill()
    tongues = 8
    for layer, (col, k_len, k_w) in enumerate((((0.92, 0.22, 0.05), 1.0, 1.25), ((1, 0.58, 0.1), 0.75, 1.0),
                                                ((1, 0.93, 0.5), 0.5, 0.75))):
        for j in range(tongues):
            a = 2 * math.pi * (j + 0.5 * layer) / tongues + 0.35 * math.sin(2 * math.pi * phase + j)
            flick = 0.7 + 0.3 * math.sin(2 * math.pi * (phase * (1 + j % 2)) + j * 2.1 + layer)
            length = reach * strength * k_len * flick
            flame_tongue(ctx, cx, cy, a, 23, length, k_w, 0.35 * math.sin(2 * math.pi * phase + j * 1.3))
            ctx.set_source_rgba(*col, 0.9)
            ctx.fill()


def rockeffectpower(ctx, i, n):
    """Frame 1 is the plain rock; 2-3 ignite; 4-8 the booster loop; 9-12 die down."""
    cx, cy = 41, 41.5
    if i == 0:
        strength, phase = 0.0, 0.0
    elif i < 3:
        strength, phase = i / 3, i / 5
    elif i < 8:
        strength, phase = 1.0, (i - 3) / 5
    else:
        strength, phase = (12 - i) / 5, (i - 3) / 5
    flame_ring(ctx, cx, cy, phase, strength)
    rock(ctx, cx, cy, 1.0, tint=(1, 0.55, 0.2), tint_amount=0.25 * strength)
    if strength > 0:
        for k in range(3):
            a = 2 * math.pi * (phase + k / 3)
            sparkle(ctx, cx + math.cos(a) * 33, cy + math.sin(a) * 33, 4 * strength, (1, 0.9, 0.5), strength)


def rockeffectpowerup(ctx, i, n):
    """The rock catches a meteor: a blue ring bursts out, rays spin, the blue tint fades."""
    cx, cy = 52.5, 52.5
    t = i / (n - 1)
    fade = 1 - t
    glow(ctx, cx, cy, 30 + 22 * t, (0.35, 0.7, 1.0), 0.8 * fade)
    for k in range(8):
        a = 2 * math.pi * k / 8 + t * 2
        r0, r1 = 22 + 20 * t, 34 + 18 * t
        ctx.move_to(cx + math.cos(a - 0.08) * r0, cy + math.sin(a - 0.08) * r0)
        ctx.line_to(cx + math.cos(a) * r1, cy + math.sin(a) * r1)
        ctx.line_to(cx + math.cos(a + 0.08) * r0, cy + math.sin(a + 0.08) * r0)
        ctx.close_path()
        ctx.set_source_rgba(0.7, 0.9, 1.0, 0.9 * fade)
        ctx.fill()
    rr = 20 + 30 * ease_out_back(min(1, t * 1.4), 0.5)
    ctx.arc(cx, cy, min(rr, 50), 0, 2 * math.pi)
    ctx.set_source_rgba(0.5, 0.85, 1, 0.9 * fade)
    ctx.set_line_width(4 * fade + 0.5)
    ctx.stroke()
    rock(ctx, cx, cy, 1.0, tint=(0.3, 0.6, 1.0), tint_amount=0.6 * fade)
    for k in range(5):
        a = 2 * math.pi * (k / 5) - t * 3
        sparkle(ctx, cx + math.cos(a) * (26 + 16 * t), cy + math.sin(a) * (26 + 16 * t), 6 * fade, (0.8, 0.95, 1), fade)


def rockeffectleafpoint(ctx, i, n):
    """The rock takes a leaf point: a golden flush and twinkles that rise and fade."""
    cx, cy = 52.5, 52.5
    t = i / (n - 1)
    flush = math.sin(math.pi * min(1, t * 1.6)) if t < 0.625 else 0.0
    fade = 1 - t
    glow(ctx, cx, cy, 48, (1, 0.85, 0.3), 0.7 * max(flush, fade * 0.4))
    rock(ctx, cx, cy, 1.0, tint=(1.0, 0.8, 0.2), tint_amount=0.55 * flush)
    rng = np.random.RandomState(42)
    for k in range(8):
        ph = rng.uniform(0, 0.5)
        life = (t - ph) / 0.5
        if 0 <= life <= 1:
            a = rng.uniform(0, 2 * math.pi)
            d = 18 + 26 * life
            sparkle(ctx, cx + math.cos(a) * d, cy + math.sin(a) * d - 12 * life, 7 * math.sin(math.pi * life),
                    (1, 0.95, 0.6), 1.0, rot=life * 2)


def dust_puff(ctx, x, y, r, alpha, col=(0.98, 0.9, 0.82)):
    ctx.push_group()
    for k, (dx, dy, rr) in enumerate(((0, 0, 1.0), (-0.6, 0.2, 0.7), (0.6, 0.15, 0.75), (0.1, -0.45, 0.65))):
        ctx.new_sub_path()
        ctx.arc(x + dx * r, y + dy * r, r * rr, 0, 2 * math.pi)
    path = ctx.copy_path()
    ctx.set_source_rgba(0.45, 0.32, 0.25)
    ctx.set_line_width(2.5)
    ctx.stroke()
    ctx.append_path(path)
    ctx.set_source(radial(x - r * 0.3, y - r * 0.4, 0, r * 1.6, [(0, (1, 1, 1)), (1, col)]))
    ctx.fill()
    ctx.pop_group_to_source()
    ctx.paint_with_alpha(alpha)


def rockeffectmushroom(ctx, i, n):
    """A bounce off a mushroom: spore dust puffs out below and to the sides, the rock stretches upward."""
    cx, cy = 52.5, 52.5
    t = i / (n - 1)
    for k, (a, spd) in enumerate(((110, 1.0), (70, 1.0), (150, 0.8), (30, 0.8), (90, 1.2))):
        ang = math.radians(a)
        d = 20 + 26 * t * spd
        dust_puff(ctx, cx + math.cos(ang) * d, cy + math.sin(ang) * d * 0.9, 6 + 7 * t, min(1, 1.6 * (1 - t)),
                  col=(1.0, 0.78, 0.72) if k % 2 else (0.95, 0.88, 0.76))
    stretch = 1 + 0.18 * math.sin(math.pi * t) * (1 - t)
    rock(ctx, cx, cy, 1.0, squash=(1 / stretch, stretch))
    # red spores
    for k in range(6):
        a = math.radians(200 + k * 28)
        d = 24 + 24 * t
        ctx.arc(cx + math.cos(a) * d, cy + math.sin(a) * d, 2.5 * (1 - t) + 0.3, 0, 2 * math.pi)
        ctx.set_source_rgba(0.9, 0.2, 0.15, 1 - t)
        ctx.fill()


def rockeffectmud(ctx, i, n):
    """A dive into mud: the rock goes brown, mud splashes out in drops and drips off."""
    cx, cy = 52.5, 52.5
    t = i / (n - 1)
    cover = min(1, t * 4) * (1 - max(0, t - 0.6) / 0.4 * 0.6)
    rock(ctx, cx, cy, 1.0, tint=(0.36, 0.22, 0.1), tint_amount=0.75 * cover)
    # mud blobs stuck on the rock
    ctx.save()
    rock_path(ctx, cx, cy)
    ctx.clip()
    for x, y, r in ((-10, 14, 11), (12, 12, 9), (0, 20, 10), (-18, 2, 6), (18, -2, 5)):
        ellipse(ctx, cx + x, cy + y - 10 * (1 - cover), r * cover, r * 0.8 * cover)
        ctx.set_source_rgba(0.32, 0.19, 0.08, 0.95 * cover)
        ctx.fill()
    ctx.restore()
    # flying drops
    rng = np.random.RandomState(9)
    for k in range(9):
        a = math.radians(rng.uniform(190, 350))
        speed = rng.uniform(30, 48)
        life = t * 1.5
        if life <= 1:
            x = cx + math.cos(a) * speed * life
            y = cy + 14 + math.sin(a) * speed * life + 40 * life * life
            r = rng.uniform(2.5, 5) * (1 - life * 0.5)
            ellipse(ctx, x, y, r, r * 1.2)
            ctx.set_source_rgba(0.38, 0.23, 0.1, 1 - life * 0.6)
            ctx.fill()
    # drips sliding down
    for k, x in enumerate((-12, 6, 16)):
        life = (t - 0.25 - k * 0.08) / 0.6
        if 0 <= life <= 1:
            y = cy + 18 + life * 28
            ellipse(ctx, cx + x, y, 3.2 * (1 - life * 0.4), 4.5)
            ctx.set_source_rgba(0.33, 0.2, 0.08, 1 - life)
            ctx.fill()


# ---------------------------------------------------------------- loading


def loading(ctx, i, n):
    """A rock hopping on a tuft of grass above the word loading."""
    t = i / n
    h = abs(math.sin(math.pi * t))
    y = 200 - 120 * h
    squash = 1.0
    if h < 0.2:
        squash = 0.8 + h
    ellipse(ctx, 101, 236, 34 * (1 - h * 0.5), 8 * (1 - h * 0.5))
    ctx.set_source_rgba(0, 0, 0, 0.25)
    ctx.fill()
    ctx.save()
    ctx.translate(101, y)
    ctx.rotate(2 * math.pi * t)  # it tumbles once per hop
    rock(ctx, 0, 0, 1.4, squash=(1 / squash, squash))
    ctx.restore()
    for x, lean in ((66, -6), (76, 3), (88, -2), (114, 4), (126, -3), (136, 6)):
        ctx.move_to(x - 4, 246)
        ctx.curve_to(x - 1, 236, x + lean, 230, x + lean, 222)
        ctx.curve_to(x + lean * 0.5, 232, x + 2, 240, x + 4, 246)
        ctx.close_path()
        ctx.set_source_rgba(*GRASS)
        ctx.fill()
    dots = "." * (1 + (i // 4) % 3)
    label(ctx, "loading", 101, 290, 170, 44, font="comic", fill=CREAM)
    for k in range(3):
        a = 1.0 if k < len(dots) else 0.25
        ctx.arc(70 + k * 30, 330, 7, 0, 2 * math.pi)
        ctx.set_source_rgba(*OUTLINE, a)
        ctx.fill()
        ctx.arc(70 + k * 30, 330, 4.5, 0, 2 * math.pi)
        ctx.set_source_rgba(*CREAM, a)
        ctx.fill()


# ---------------------------------------------------------------- menu button face


def button_face(ctx, i, n):
    """The big wooden menu button; its label sits 10 up and 10 left of the centre, over the face's
    plate. A glint sweeps across and a little leaf sways on the corner."""
    t = i / n
    x, y, w, h = 12, 10, 183, 128
    # drop shadow to the lower right
    rounded_rect(ctx, x + 14, y + 16, w, h, 34)
    ctx.set_source_rgba(0, 0, 0, 0.3)
    ctx.fill()
    rounded_rect(ctx, x + 6, y + 8, w, h, 34)
    ctx.set_source_rgba(*WOOD_DARK)
    ctx.fill()
    rounded_rect(ctx, x, y, w, h, 34)
    wood_fill(ctx, WOOD, 301)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(5)
    ctx.stroke()
    rounded_rect(ctx, x + 12, y + 12, w - 24, h - 24, 24)
    ctx.set_source(linear(0, y + 12, 0, y + h - 12, [(0, (0.42, 0.7, 0.22)), (1, (0.24, 0.5, 0.12))]))
    ctx.fill_preserve()
    ctx.set_source_rgba(*shade(WOOD, -0.5))
    ctx.set_line_width(3.5)
    ctx.stroke()
    rounded_rect(ctx, x + 18, y + 16, w - 36, (h - 24) * 0.42, 18)
    ctx.set_source(linear(0, y + 16, 0, y + 16 + (h - 24) * 0.42, [(0, (1, 1, 1, 0.35)), (1, (1, 1, 1, 0.04))]))
    ctx.fill()
    # glint
    ctx.save()
    rounded_rect(ctx, x, y, w, h, 34)
    ctx.clip()
    gx = x - 80 + (w + 160) * ((t * 1.25) % 1.25)
    ctx.move_to(gx, y)
    ctx.line_to(gx + 30, y)
    ctx.line_to(gx - 10, y + h)
    ctx.line_to(gx - 40, y + h)
    ctx.close_path()
    ctx.set_source_rgba(1, 1, 1, 0.35)
    ctx.fill()
    ctx.restore()
    for nx, ny in ((x + 18, y + 18), (x + w - 18, y + 18), (x + 18, y + h - 18), (x + w - 18, y + h - 18)):
        ctx.arc(nx, ny, 3.5, 0, 2 * math.pi)
        ctx.set_source_rgba(0.4, 0.3, 0.2)
        ctx.fill()
    # swaying leaf on the top-right corner
    ctx.save()
    ctx.translate(x + w - 8, y + 6)
    ctx.rotate(0.5 + 0.25 * math.sin(2 * math.pi * t))
    ctx.move_to(0, 0)
    ctx.curve_to(14, -6, 28, -4, 36, 0)
    ctx.curve_to(28, 8, 14, 8, 0, 0)
    ctx.close_path()
    ctx.set_source(linear(0, -6, 0, 8, [(0, (0.55, 0.85, 0.25)), (1, GRASS_DARK)]))
    fill_outlined(ctx, 2.5)
    ctx.restore()


ANIMATIONS = {
    "leafpoint": (186, 406, leafpoint),
    "mushroom": (250, 250, mushroom),
    "powerbarbackground": (176, 72, powerbarbackground),
    "powerup": (362, 392, powerup),
    "rockeffectpower": (82, 83, rockeffectpower),
    "rockeffectpowerup": (105, 105, rockeffectpowerup),
    "rockeffectleafpoint": (105, 105, rockeffectleafpoint),
    "rockeffectmushroom": (105, 105, rockeffectmushroom),
    "rockeffectmud": (105, 105, rockeffectmud),
    "loading": (202, 351, loading),
}


def render(name, count):
    w, h, draw = ANIMATIONS[name]
    return frames_of(w, h, count, draw)


def button_frames():
    return frames_of(226, 166, 16, button_face)
