"""Bitmap fonts: glyph pictures drawn from free outline fonts, with BMFont-style metrics."""

import math
import os

import cairo
import numpy as np

from . import catalogue
from .draw import OUTLINE, canvas, face, glyph_outline, linear, pixels
from .pack import write_json, write_png

WHITE_FILL = [(0, (1, 1, 1)), (0.6, (1, 0.98, 0.9)), (1, (1, 0.9, 0.7))]
GOLD_FILL = [(0, (1, 1, 0.7)), (0.45, (1, 0.82, 0.2)), (1, (0.95, 0.5, 0.05))]
BROWN_FILL = [(0, (0.42, 0.24, 0.1)), (1, (0.25, 0.13, 0.05))]

# name: (outline font, fill gradient, outline colour, outline width, shadow offset)
STYLES = {
    "artifikaCurrentscore": ("bookman", WHITE_FILL, OUTLINE, 6, 2),
    "artifikaHighscore": ("bookman", GOLD_FILL, OUTLINE, 6, 2),
    "vanillaNumber": ("fat", WHITE_FILL, OUTLINE, 5, 2),
    "artifikaNumber": ("sans_black", GOLD_FILL, OUTLINE, 5, 2),
    "amaranthNumber": ("sans_black", WHITE_FILL, OUTLINE, 5, 2),
    "alegreyaFull": ("palatino", BROWN_FILL, (1, 0.97, 0.88), 3, 0),
    "calibriNumber": ("carlito", WHITE_FILL, OUTLINE, 5, 2),
    "BoogalooFull": ("comic", WHITE_FILL, OUTLINE, 6, 2),
}


def glyph_ink(font, code, size):
    """Ink box (x0, y0, x1, y1) relative to the pen on the baseline, and the advance."""
    surface, ctx = canvas(1, 1)
    adv = glyph_outline(ctx, font, chr(code), 0, 0, size)
    x0, y0, x1, y1 = ctx.path_extents()
    if x1 <= x0 or y1 <= y0:
        return None, adv
    return (x0, y0, x1, y1), adv


def draw_glyph(font, code, size, w, h, ox, oy, style, sx=1.0):
    """The glyph's picture in a w x h box, its pen origin at (ox, oy) of the box."""
    _, fill, outline, stroke, shadow = style
    surface, ctx = canvas(w, h)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)

    def path(dy=0.0):
        ctx.new_path()
        ctx.save()
        ctx.translate(ox, oy + dy)
        ctx.scale(sx, 1)
        glyph_outline(ctx, font, chr(code), 0, 0, size)
        ctx.restore()

    if shadow:
        path(shadow)
        ctx.set_source_rgba(0, 0, 0, 0.35)
        ctx.set_line_width(stroke)
        ctx.stroke_preserve()
        ctx.fill()
    path()
    if stroke:
        ctx.set_source_rgba(*outline, 1) if len(outline) == 3 else ctx.set_source_rgba(*outline)
        ctx.set_line_width(stroke)
        ctx.stroke_preserve()
    x0, y0, x1, y1 = ctx.path_extents()
    ctx.set_source(linear(0, y0, 0, y1, fill))
    ctx.fill()
    return pixels(surface)


def layout_glyphs(pictures, max_width):
    """Shelf packing of the glyph pictures in order; returns positions and the image size."""
    pad = 2
    x = y = shelf = 0
    spots = []
    for px in pictures:
        h, w = px.shape[:2]
        if w == 0:
            spots.append((0, 0))
            continue
        if x + w > max_width:
            x, y, shelf = 0, y + shelf + pad, 0
        spots.append((x, y))
        x += w + pad
        shelf = max(shelf, h)
    width = max((s[0] + p.shape[1] for s, p in zip(spots, pictures)), default=1)
    height = max((s[1] + p.shape[0] for s, p in zip(spots, pictures)), default=1)
    return spots, width, height


def fixed_metric_glyphs(name, style):
    """Glyph pictures filling the score font's tabled boxes."""
    font = style[0]
    stroke, shadow = style[3], style[4]
    pad = stroke / 2 + 1
    table = catalogue.ARTIFIKA_CURRENTSCORE_METRICS
    digits = [c for c in table if 48 <= c <= 57]
    # one size for every glyph: digit ink plus outline fits the digit boxes' height
    ref = 100.0
    tallest = max(glyph_ink(font, c, ref)[0][3] - glyph_ink(font, c, ref)[0][1] for c in digits)
    size = ref * (58 - 2 * pad - shadow) / tallest
    out = {}
    _, _, base, _, _ = catalogue.FONTS[name]
    for code, (w, h, adv, xoff, yoff) in table.items():
        if w == 0:
            out[code] = (np.zeros((0, 0, 4), np.uint8), (adv, xoff, yoff))
            continue
        ink, _ = glyph_ink(font, code, size)
        x0, y0, x1, y1 = ink
        sx = min(1.0, (w - 2 * pad) / (x1 - x0))
        ox = (w - (x1 - x0) * sx) / 2 - x0 * sx
        oy = base - yoff  # baseline inside the box
        top, bottom = oy + y0 - pad, oy + y1 + pad + shadow
        if bottom > h:
            oy -= bottom - h
        elif top < 0:
            oy -= top
        if code in digits:
            oy = (h - shadow) / 2 - (y0 + y1) / 2
        out[code] = (draw_glyph(font, code, size, w, h, ox, oy, style, sx), (adv, xoff, yoff))
    return out


def measured_glyphs(name, style):
    """Glyph boxes from the outline font's own ink, sized to the tabled line height and base."""
    font, _, _, stroke, shadow = style
    _, line_height, base, codes, _ = catalogue.FONTS[name]
    f = face(font)
    asc, desc = f.ascender / f.units_per_EM, -f.descender / f.units_per_EM
    size = 0.94 * min(base / asc, line_height / (asc + desc))
    pad = math.ceil(stroke / 2 + 1)
    out = {}
    for code in codes:
        if f.get_char_index(code) == 0:
            continue
        ink, adv = glyph_ink(font, code, size)
        advance = int(round(adv + stroke * 0.6))
        if ink is None:
            out[code] = (np.zeros((0, 0, 4), np.uint8), (advance, 0, base))
            continue
        bx0 = math.floor(ink[0]) - pad
        by0 = math.floor(ink[1]) - pad
        bx1 = math.ceil(ink[2]) + pad
        by1 = math.ceil(ink[3]) + pad + shadow
        w, h = bx1 - bx0, by1 - by0
        pic = draw_glyph(font, code, size, w, h, -bx0, -by0, style)
        out[code] = (pic, (advance, bx0, base + by0))
    return out


def write_font(res, name):
    face_name, line_height, base, codes, kernings = catalogue.FONTS[name]
    style = STYLES[name]
    glyphs = fixed_metric_glyphs(name, style) if name.startswith("artifika") and name != "artifikaNumber" \
        else measured_glyphs(name, style)
    order = [c for c in codes if c in glyphs]
    pictures = [glyphs[c][0] for c in order]
    spots, w, h = layout_glyphs(pictures, 1024 if len(order) > 40 else 512)
    image = np.zeros((h, w, 4), np.uint8)
    frames, mapping = [], {}
    for i, (code, (x, y), px) in enumerate(zip(order, spots, pictures)):
        gh, gw = px.shape[:2]
        if gw:
            image[y:y + gh, x:x + gw] = px
        adv, xoff, yoff = glyphs[code][1]
        frames.append({"id": code, "x": x if gw else 0, "y": y if gw else 0, "width": gw, "height": gh,
                       "sourceX": 0, "sourceY": 0, "sourceWidth": gw, "sourceHeight": gh,
                       "xadvance": adv, "xoffset": xoff, "yoffset": yoff})
        mapping[str(code)] = i + 1
    desc = {"info": {"lineHeight": line_height, "base": base, "fontface": face_name}, "frames": frames,
            "mapping": mapping}
    if kernings is not None:
        desc["kernings"] = dict(kernings)
    write_png(os.path.join(res, "fonts", name + ".png"), image)
    write_json(os.path.join(res, "fonts", name + ".json"), desc)
    return "%d glyphs, %dx%d" % (len(order), w, h)
