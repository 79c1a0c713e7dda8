"""Cairo drawing helpers shared by every picture: canvases, shapes, text from font outlines,
and the game's recurring materials (wood, parchment, grass, stone)."""

import math

import cairo
import freetype
import numpy as np

FONTS = {
    "comic": "/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf",
    "fat": "/usr/share/fonts/truetype/leckerli-one/LeckerliOne-Regular.ttf",
    "script": "/usr/share/fonts/opentype/lobster/lobster.otf",
    "sans_black": "/usr/share/fonts/opentype/cantarell/Cantarell-ExtraBold.otf",
    "carlito": "/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf",
    "dejavu": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "bookman": "/usr/share/fonts/opentype/urw-base35/URWBookman-Demi.otf",
    "palatino": "/usr/share/fonts/opentype/urw-base35/P052-Bold.otf",
}

# The palette of the meadow.
WOOD = (0.62, 0.38, 0.18)
WOOD_LIGHT = (0.80, 0.55, 0.30)
WOOD_DARK = (0.30, 0.16, 0.07)
OUTLINE = (0.22, 0.12, 0.05)
PARCHMENT = (0.98, 0.91, 0.72)
PARCHMENT_DARK = (0.85, 0.70, 0.45)
GRASS = (0.40, 0.75, 0.18)
GRASS_LIGHT = (0.62, 0.88, 0.28)
GRASS_DARK = (0.20, 0.50, 0.10)
SOIL = (0.55, 0.34, 0.17)
SOIL_DARK = (0.36, 0.21, 0.10)
GOLD = (1.0, 0.80, 0.15)
GOLD_DARK = (0.72, 0.45, 0.05)
RED = (0.86, 0.16, 0.14)
BLUE = (0.25, 0.62, 1.0)
WHITE = (1, 1, 1)
CREAM = (1.0, 0.97, 0.86)


def canvas(w, h):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(w), int(h))
    ctx = cairo.Context(surface)
    return surface, ctx


def pixels(surface):
    """The surface as an (h, w, 4) premultiplied BGRA array (a copy)."""
    surface.flush()
    w, h, stride = surface.get_width(), surface.get_height(), surface.get_stride()
    data = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(h, stride // 4, 4)
    return data[:, :w].copy()


def picture(w, h, draw):
    """Runs draw(ctx) on a fresh w x h canvas and returns its pixels."""
    surface, ctx = canvas(w, h)
    draw(ctx)
    return pixels(surface)


def surface_from(arr):
    h, w = arr.shape[:2]
    stride = cairo.ImageSurface.format_stride_for_width(cairo.FORMAT_ARGB32, w)
    buf = np.zeros((h, stride // 4, 4), dtype=np.uint8)
    buf[:, :w] = arr
    return cairo.ImageSurface.create_for_data(bytearray(buf.tobytes()), cairo.FORMAT_ARGB32, w, h, stride)


def rgba(c, a=1.0):
    return (c[0], c[1], c[2], c[3] if len(c) > 3 else a)


def mix(a, b, t):
    return tuple(a[i] * (1 - t) + b[i] * t for i in range(3))


def shade(c, k):
    """Lighter (k > 0) or darker (k < 0) version of a colour."""
    if k >= 0:
        return mix(c, (1, 1, 1), k)
    return mix(c, (0, 0, 0), -k)


def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def ellipse(ctx, cx, cy, rx, ry):
    ctx.save()
    ctx.translate(cx, cy)
    ctx.scale(max(rx, 1e-3), max(ry, 1e-3))
    ctx.new_sub_path()
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()


def smooth_closed(ctx, pts, tension=0.5):
    """A closed Catmull-Rom curve through the points."""
    n = len(pts)
    ctx.move_to(*pts[0])
    for i in range(n):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[(i + 1) % n], pts[(i + 2) % n]
        c1 = (p1[0] + (p2[0] - p0[0]) * tension / 3, p1[1] + (p2[1] - p0[1]) * tension / 3)
        c2 = (p2[0] - (p3[0] - p1[0]) * tension / 3, p2[1] - (p3[1] - p1[1]) * tension / 3)
        ctx.curve_to(*c1, *c2, *p2)
    ctx.close_path()


def fill_outlined(ctx, width):
    """Fills the current path with the current source, then strokes it in the outline colour."""
    ctx.fill_preserve()
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(width)
    ctx.stroke()


def linear(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *rgba(col))
    return g


def radial(cx, cy, r0, r1, stops, fx=None, fy=None):
    g = cairo.RadialGradient(cx if fx is None else fx, cy if fy is None else fy, r0, cx, cy, r1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *rgba(col))
    return g


def glow(ctx, cx, cy, r, col, alpha=0.8):
    ctx.save()
    ctx.set_source(radial(cx, cy, 0, r, [(0, rgba(col, alpha)), (0.45, rgba(col, alpha * 0.45)), (1, rgba(col, 0))]))
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.fill()
    ctx.restore()


def sparkle(ctx, cx, cy, r, col=(1, 1, 0.85), alpha=1.0, rot=0.0):
    """A four-pointed twinkle with a soft halo."""
    if r <= 0.2 or alpha <= 0:
        return
    glow(ctx, cx, cy, r * 1.2, col, 0.5 * alpha)
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(rot)
    ctx.move_to(0, -r)
    for i in range(4):
        a0 = i * math.pi / 2
        a1 = a0 + math.pi / 4
        a2 = a0 + math.pi / 2
        ctx.line_to(math.sin(a1) * r * 0.18, -math.cos(a1) * r * 0.18)
        ctx.line_to(math.sin(a2) * r, -math.cos(a2) * r)
    ctx.close_path()
    ctx.set_source_rgba(*col, alpha)
    ctx.fill()
    ctx.arc(0, 0, r * 0.16, 0, 2 * math.pi)
    ctx.set_source_rgba(1, 1, 1, alpha)
    ctx.fill()
    ctx.restore()


def flower(ctx, x, y, col, spread, petal_r, heart_r):
    """A five-petalled meadow flower with an orange heart."""
    for i in range(5):
        a = i * 2 * math.pi / 5
        ctx.arc(x + spread * math.cos(a), y + spread * math.sin(a), petal_r, 0, 6.3)
        ctx.set_source_rgba(*col)
        ctx.fill()
    ctx.arc(x, y, heart_r, 0, 6.3)
    ctx.set_source_rgba(1, 0.6, 0.1)
    ctx.fill()


def star_path(ctx, cx, cy, r_out, r_in, points=5, rot=0.0):
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = rot + i * math.pi / points - math.pi / 2
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        if i == 0:
            ctx.move_to(x, y)
        else:
            ctx.line_to(x, y)
    ctx.close_path()


# ---------------------------------------------------------------- text from font outlines

_faces = {}


def face(name):
    path = FONTS.get(name, name)
    if path not in _faces:
        _faces[path] = freetype.Face(path)
    return _faces[path]


def glyph_outline(ctx, font, ch, x, y, size):
    """Appends the outline of one character with its origin (baseline, pen) at (x, y).
    Returns the advance in pixels."""
    f = face(font)
    f.load_char(ch, freetype.FT_LOAD_NO_SCALE | freetype.FT_LOAD_NO_BITMAP)
    k = size / f.units_per_EM
    outline = f.glyph.outline

    def pt(v):
        return x + v.x * k, y - v.y * k

    def move_to(a, _):
        if ctx.has_current_point():
            ctx.close_path()
        ctx.move_to(*pt(a))

    def line_to(a, _):
        ctx.line_to(*pt(a))

    def conic_to(c, a, _):
        x0, y0 = ctx.get_current_point()
        cx, cy = pt(c)
        ax, ay = pt(a)
        ctx.curve_to(x0 + 2 / 3 * (cx - x0), y0 + 2 / 3 * (cy - y0), ax + 2 / 3 * (cx - ax), ay + 2 / 3 * (cy - ay), ax, ay)

    def cubic_to(c1, c2, a, _):
        ctx.curve_to(*pt(c1), *pt(c2), *pt(a))

    if outline.n_contours:
        ctx.new_sub_path()
        outline.decompose(None, move_to=move_to, line_to=line_to, conic_to=conic_to, cubic_to=cubic_to)
        ctx.close_path()
    return f.glyph.advance.x * k


def text_advance(font, text, size, spacing=0.0):
    f = face(font)
    total = 0.0
    for ch in text:
        f.load_char(ch, freetype.FT_LOAD_NO_SCALE | freetype.FT_LOAD_NO_BITMAP)
        total += f.glyph.advance.x * size / f.units_per_EM + spacing
    return total - spacing if text else 0.0


def text_path(ctx, font, text, size, x, y, spacing=0.0):
    """Appends a one-line text with its baseline starting at (x, y)."""
    pen = x
    for ch in text:
        pen += glyph_outline(ctx, font, ch, pen, y, size) + spacing
    return pen - x


def ink_extents(font, text, size, spacing=0.0):
    surface, ctx = canvas(1, 1)
    text_path(ctx, font, text, size, 0, 0, spacing)
    return ctx.path_extents()


def fit_size(font, lines, w, h, spacing=0.0, line_gap=1.05):
    """The largest size at which the lines' ink fits a w x h box."""
    lo, hi = 2.0, 400.0
    for _ in range(30):
        mid = (lo + hi) / 2
        ww, hh = block_extents(font, lines, mid, spacing, line_gap)
        if ww <= w and hh <= h:
            lo = mid
        else:
            hi = mid
    return lo


def block_extents(font, lines, size, spacing=0.0, line_gap=1.05):
    widths, tops, bottoms = [], [], []
    for i, line in enumerate(lines):
        x0, y0, x1, y1 = ink_extents(font, line, size, spacing)
        widths.append(x1 - x0)
        tops.append(y0 + i * size * line_gap)
        bottoms.append(y1 + i * size * line_gap)
    return max(widths), max(bottoms) - min(tops)


def block_path(ctx, font, lines, size, cx, cy, spacing=0.0, line_gap=1.05):
    """Appends centred lines whose combined ink is centred on (cx, cy)."""
    exts = [ink_extents(font, line, size, spacing) for line in lines]
    top = min(e[1] + i * size * line_gap for i, e in enumerate(exts))
    bottom = max(e[3] + i * size * line_gap for i, e in enumerate(exts))
    y_base = cy - (top + bottom) / 2
    for i, (line, e) in enumerate(zip(lines, exts)):
        x = cx - (e[0] + e[2]) / 2
        text_path(ctx, font, line, size, x, y_base + i * size * line_gap, spacing)


def label(ctx, lines, cx, cy, w, h, font="comic", fill=CREAM, outline=OUTLINE, stroke=None, shadow=True,
          size=None, spacing=0.0, line_gap=1.05, gradient=None):
    """Game lettering: a fat dark outline, a soft drop shadow and a (gradient) fill,
    fitted into the w x h box centred on (cx, cy)."""
    if isinstance(lines, str):
        lines = [lines]
    if size is None:
        size = fit_size(font, lines, w, h, spacing, line_gap)
        if stroke is None:
            stroke = max(2.0, size * 0.16)
        # The outline grows the ink; fit again inside the box less the stroke.
        size = fit_size(font, lines, w - stroke, h - stroke - (stroke * 0.6 if shadow else 0), spacing, line_gap)
    if stroke is None:
        stroke = max(2.0, size * 0.16)
    ctx.save()
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    if shadow:
        ctx.new_path()
        block_path(ctx, font, lines, size, cx, cy + stroke * 0.55 - (stroke * 0.25), spacing, line_gap)
        ctx.set_source_rgba(0, 0, 0, 0.35)
        ctx.set_line_width(stroke)
        ctx.stroke_preserve()
        ctx.fill()
    ctx.new_path()
    block_path(ctx, font, lines, size, cx, cy - (stroke * 0.25 if shadow else 0), spacing, line_gap)
    if outline is not None:
        ctx.set_source_rgba(*rgba(outline))
        ctx.set_line_width(stroke)
        ctx.stroke_preserve()
    if gradient is not None:
        x0, y0, x1, y1 = ctx.path_extents()
        ctx.set_source(linear(0, y0, 0, y1, gradient))
    else:
        ctx.set_source_rgba(*rgba(fill))
    ctx.fill()
    ctx.restore()
    return size


# ---------------------------------------------------------------- materials


def wood_fill(ctx, base=WOOD, seed=0, vertical=False, grain=True):
    """Fills the current path with planked wood (gradient, grain, knots); keeps the path."""
    rng = np.random.RandomState(seed)
    path = ctx.copy_path()
    x0, y0, x1, y1 = ctx.fill_extents()
    ctx.save()
    ctx.clip_preserve()
    if vertical:
        g = linear(x0, 0, x1, 0, [(0, shade(base, 0.15)), (0.5, base), (1, shade(base, -0.25))])
    else:
        g = linear(0, y0, 0, y1, [(0, shade(base, 0.22)), (0.45, base), (1, shade(base, -0.28))])
    ctx.set_source(g)
    ctx.fill()
    if grain:
        ctx.set_line_width(1.2)
        length = (y1 - y0) if vertical else (x1 - x0)
        across = (x1 - x0) if vertical else (y1 - y0)
        n = max(3, int(across / 6))
        for i in range(n):
            t = (i + rng.uniform(0.2, 0.8)) / n
            amp = rng.uniform(0.8, 2.5)
            ph = rng.uniform(0, 6.28)
            freq = rng.uniform(0.01, 0.03)
            ctx.set_source_rgba(*shade(base, -0.35), rng.uniform(0.18, 0.35))
            steps = max(8, int(length / 6))
            for s in range(steps + 1):
                u = s / steps * length
                v = t * across + amp * math.sin(ph + u * freq * 6.28)
                px, py = (x0 + v, y0 + u) if vertical else (x0 + u, y0 + v)
                if s == 0:
                    ctx.move_to(px, py)
                else:
                    ctx.line_to(px, py)
            ctx.stroke()
        for _ in range(max(1, int(length * across / 9000))):
            kx = rng.uniform(x0 + 8, max(x0 + 9, x1 - 8))
            ky = rng.uniform(y0 + 6, max(y0 + 7, y1 - 6))
            rx, ry = (rng.uniform(2, 4), rng.uniform(5, 9)) if vertical else (rng.uniform(5, 9), rng.uniform(2, 4))
            ellipse(ctx, kx, ky, rx, ry)
            ctx.set_source_rgba(*shade(base, -0.4), 0.45)
            ctx.set_line_width(1.3)
            ctx.stroke()
    ctx.restore()
    ctx.new_path()
    ctx.append_path(path)


def wood_board(ctx, x, y, w, h, r=12, base=WOOD, seed=0, border=4.0, vertical=False, shadow=True):
    """A rounded wooden board with a dark rim, a bevel and a soft drop shadow."""
    if shadow:
        rounded_rect(ctx, x + 2, y + border + 2, w - 2, h - border, r)
        ctx.set_source_rgba(0, 0, 0, 0.28)
        ctx.fill()
    rounded_rect(ctx, x, y, w, h - border, r)
    wood_fill(ctx, base, seed, vertical)
    ctx.set_source_rgba(*OUTLINE, 1)
    ctx.set_line_width(border)
    ctx.stroke()
    # bevel: light top edge, darker inner bottom edge
    rounded_rect(ctx, x + border * 1.1, y + border * 1.1, w - border * 2.2, h - border * 3.2, max(2, r - border))
    ctx.set_source_rgba(1, 0.9, 0.7, 0.35)
    ctx.set_line_width(max(1.5, border * 0.6))
    ctx.stroke()


def nail(ctx, x, y, r=3.0):
    ctx.arc(x, y, r, 0, 2 * math.pi)
    ctx.set_source(radial(x - r * 0.3, y - r * 0.3, 0, r * 1.2, [(0, (0.95, 0.92, 0.8)), (1, (0.35, 0.32, 0.3))]))
    ctx.fill()


def parchment_fill(ctx, seed=0, base=PARCHMENT):
    """Fills the current path with old paper: warm centre, toasted edges, specks; keeps the path."""
    rng = np.random.RandomState(seed)
    path = ctx.copy_path()
    x0, y0, x1, y1 = ctx.fill_extents()
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    rr = math.hypot(x1 - x0, y1 - y0) / 2
    ctx.save()
    ctx.clip_preserve()
    ctx.set_source(radial(cx, cy, rr * 0.2, rr, [(0, shade(base, 0.35)), (0.6, base), (1, PARCHMENT_DARK)]))
    ctx.fill()
    for _ in range(int((x1 - x0) * (y1 - y0) / 700)):
        px, py = rng.uniform(x0, x1), rng.uniform(y0, y1)
        ctx.arc(px, py, rng.uniform(0.5, 2.2), 0, 2 * math.pi)
        ctx.set_source_rgba(0.55, 0.38, 0.18, rng.uniform(0.04, 0.12))
        ctx.fill()
    for _ in range(int((x1 - x0 + y1 - y0) / 40)):
        px, py = rng.uniform(x0, x1), rng.uniform(y0, y1)
        ellipse(ctx, px, py, rng.uniform(10, 40), rng.uniform(6, 25))
        ctx.set_source_rgba(1, 1, 1, rng.uniform(0.03, 0.08))
        ctx.fill()
    ctx.restore()
    ctx.new_path()
    ctx.append_path(path)


def wobbly_rect(ctx, x, y, w, h, r, seed=0, wobble=2.0):
    """A rounded rectangle with slightly uneven edges, like cut paper."""
    rng = np.random.RandomState(seed)
    pts = []
    per = 28
    for side in range(4):
        for i in range(per):
            t = i / per
            if side == 0:
                px, py = x + r + t * (w - 2 * r), y
            elif side == 1:
                px, py = x + w, y + r + t * (h - 2 * r)
            elif side == 2:
                px, py = x + w - r - t * (w - 2 * r), y + h
            else:
                px, py = x, y + h - r - t * (h - 2 * r)
            nx, ny = [(0, -1), (1, 0), (0, 1), (-1, 0)][side]
            d = rng.uniform(-wobble, wobble)
            pts.append((px + nx * d, py + ny * d))
        # corner
        ccx, ccy = [(x + w - r, y + r), (x + w - r, y + h - r), (x + r, y + h - r), (x + r, y + r)][side]
        a0 = [-math.pi / 2, 0, math.pi / 2, math.pi][side]
        for j in range(1, 4):
            a = a0 + j * math.pi / 8
            pts.append((ccx + r * math.cos(a), ccy + r * math.sin(a)))
    smooth_closed(ctx, pts, 0.4)


def parchment_panel(ctx, x, y, w, h, r=30, seed=0, rim=WOOD, rim_w=14):
    """A parchment sheet framed in a rounded wooden rim, with a soft shadow."""
    rounded_rect(ctx, x + 4, y + 8, w - 4, h - 4, r)
    ctx.set_source_rgba(0, 0, 0, 0.3)
    ctx.fill()
    rounded_rect(ctx, x, y, w - 4, h - 8, r)
    wood_fill(ctx, rim, seed)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(4)
    ctx.stroke()
    ix, iy, iw, ih = x + rim_w, y + rim_w, w - 4 - 2 * rim_w, h - 8 - 2 * rim_w
    wobbly_rect(ctx, ix, iy, iw, ih, max(6, r - rim_w), seed, 1.2)
    parchment_fill(ctx, seed)
    ctx.set_source_rgba(*shade(rim, -0.45), 0.9)
    ctx.set_line_width(2.5)
    ctx.stroke()
    return ix, iy, iw, ih


def ribbon(ctx, cx, cy, w, h, col=RED, text=None, font="comic", text_fill=CREAM):
    """A banner ribbon with folded tails, optionally lettered."""
    tail = h * 0.9
    for side in (-1, 1):
        ex = cx + side * (w / 2 - h * 0.2)
        ctx.move_to(ex, cy - h * 0.25)
        ctx.line_to(ex + side * tail, cy - h * 0.25)
        ctx.line_to(ex + side * (tail - h * 0.35), cy + h * 0.2)
        ctx.line_to(ex + side * tail, cy + h * 0.62)
        ctx.line_to(ex, cy + h * 0.62)
        ctx.close_path()
        ctx.set_source_rgba(*shade(col, -0.3))
        fill_outlined(ctx, 3)
    ctx.move_to(cx - w / 2, cy - h / 2)
    ctx.curve_to(cx - w / 6, cy - h / 2 - h * 0.18, cx + w / 6, cy - h / 2 - h * 0.18, cx + w / 2, cy - h / 2)
    ctx.line_to(cx + w / 2, cy + h / 2)
    ctx.curve_to(cx + w / 6, cy + h / 2 - h * 0.18, cx - w / 6, cy + h / 2 - h * 0.18, cx - w / 2, cy + h / 2)
    ctx.close_path()
    ctx.set_source(linear(0, cy - h / 2, 0, cy + h / 2, [(0, shade(col, 0.25)), (0.5, col), (1, shade(col, -0.2))]))
    fill_outlined(ctx, 3.5)
    if text:
        label(ctx, text, cx, cy - h * 0.06, w * 0.8, h * 0.72, font=font, fill=text_fill)


def round_button(ctx, cx, cy, r, base=WOOD, seed=0, face=None):
    """A chunky round wooden button with a rim and a lighter face; face(ctx) draws its icon."""
    ctx.arc(cx + 2, cy + 5, r, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0, 0.3)
    ctx.fill()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    wood_fill(ctx, shade(base, -0.1), seed)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(max(3, r * 0.07))
    ctx.stroke()
    ri = r * 0.8
    ctx.arc(cx, cy, ri, 0, 2 * math.pi)
    wood_fill(ctx, shade(base, 0.12), seed + 1)
    ctx.set_source_rgba(*shade(base, -0.5), 0.8)
    ctx.set_line_width(max(1.5, r * 0.035))
    ctx.stroke()
    # glossy highlight
    ctx.save()
    ctx.arc(cx, cy, ri, 0, 2 * math.pi)
    ctx.clip()
    ellipse(ctx, cx - ri * 0.15, cy - ri * 0.55, ri * 0.75, ri * 0.38)
    ctx.set_source(linear(0, cy - ri, 0, cy - ri * 0.2, [(0, (1, 1, 1, 0.45)), (1, (1, 1, 1, 0))]))
    ctx.fill()
    ctx.restore()
    if face:
        face(ctx)


def icon_stroke(ctx, width, col=CREAM):
    """Strokes the current path as a fat cream icon line with a dark outline."""
    path = ctx.copy_path()
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(width + 5)
    ctx.stroke()
    ctx.append_path(path)
    ctx.set_source_rgba(*rgba(col))
    ctx.set_line_width(width)
    ctx.stroke()


def icon_fill(ctx, col=CREAM, outline_w=4):
    path = ctx.copy_path()
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(outline_w)
    ctx.stroke()
    ctx.append_path(path)
    ctx.set_source_rgba(*rgba(col))
    ctx.fill()


# ---------------------------------------------------------------- the rock

# The rock's collision outline; the picture follows it so that what the player sees is what bounces.
ROCK_OUTLINE = [(-19, -13), (-11, -22), (6, -27), (25, -8), (22, 9), (11, 20), (-7, 24), (-25, 8)]


def rock_path(ctx, cx, cy, scale=1.0, squash=(1.0, 1.0)):
    pts = [(cx + x * scale * squash[0] * 1.04, cy + y * scale * squash[1] * 1.04) for x, y in ROCK_OUTLINE]
    smooth_closed(ctx, pts, 0.55)


def rock(ctx, cx, cy, scale=1.0, tint=None, tint_amount=0.0, squash=(1.0, 1.0)):
    """The grey boulder: shaded body, cracks, speckles and a highlight."""
    base = (0.56, 0.56, 0.6)
    if tint is not None:
        base = mix(base, tint, tint_amount)
    ctx.save()
    rock_path(ctx, cx, cy + 1.5 * scale, scale, squash)
    ctx.set_source_rgba(0, 0, 0, 0.25)
    ctx.fill()
    rock_path(ctx, cx, cy, scale, squash)
    path = ctx.copy_path()
    ctx.set_source(radial(cx - 8 * scale, cy - 10 * scale, 2 * scale, 34 * scale,
                          [(0, shade(base, 0.45)), (0.45, base), (1, shade(base, -0.5))]))
    ctx.fill_preserve()
    ctx.clip()
    # speckles and flat facets
    rng = np.random.RandomState(7)
    for _ in range(26):
        a, d = rng.uniform(0, 6.28), rng.uniform(0, 22)
        ctx.arc(cx + math.cos(a) * d * scale, cy + math.sin(a) * d * scale, rng.uniform(0.6, 1.6) * scale, 0, 6.3)
        ctx.set_source_rgba(*shade(base, rng.choice([-0.45, 0.35])), 0.55)
        ctx.fill()
    ctx.set_line_width(1.6 * scale)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_source_rgba(*shade(base, -0.55), 0.8)
    ctx.move_to(cx + 4 * scale, cy - 24 * scale)
    ctx.line_to(cx + 1 * scale, cy - 14 * scale)
    ctx.line_to(cx + 6 * scale, cy - 6 * scale)
    ctx.move_to(cx + 1 * scale, cy - 14 * scale)
    ctx.line_to(cx - 6 * scale, cy - 10 * scale)
    ctx.move_to(cx + 14 * scale, cy + 10 * scale)
    ctx.line_to(cx + 8 * scale, cy + 14 * scale)
    ctx.stroke()
    # highlight
    ellipse(ctx, cx - 8 * scale, cy - 11 * scale, 8 * scale, 5 * scale)
    ctx.set_source(radial(cx - 8 * scale, cy - 11 * scale, 0, 8 * scale, [(0, (1, 1, 1, 0.75)), (1, (1, 1, 1, 0))]))
    ctx.fill()
    ctx.restore()
    ctx.append_path(path)
    ctx.set_source_rgba(0.15, 0.15, 0.18, 1)
    ctx.set_line_width(2.4 * scale)
    ctx.stroke()


def leaf_sprig(ctx, x, y, angle, length=46, leaves=3, seed=0):
    """A little green twig with leaves, growing from (x, y) towards angle."""
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(angle)
    ctx.move_to(0, 0)
    ctx.curve_to(length * 0.3, -4, length * 0.7, 4, length, 0)
    ctx.set_source_rgba(*OUTLINE)
    ctx.set_line_width(5)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.stroke()
    ctx.move_to(0, 0)
    ctx.curve_to(length * 0.3, -4, length * 0.7, 4, length, 0)
    ctx.set_source_rgba(0.35, 0.55, 0.15)
    ctx.set_line_width(2.5)
    ctx.stroke()
    for k in range(leaves):
        u = (k + 1) / (leaves + 0.5)
        side = -1 if k % 2 else 1
        ctx.save()
        ctx.translate(length * u, 0)
        ctx.rotate(side * 0.9)
        lw, ll = 8, 20 - k * 2
        ctx.move_to(0, 0)
        ctx.curve_to(lw, -ll * 0.3, lw * 0.6, -ll * 0.9, 0, -ll)
        ctx.curve_to(-lw * 0.6, -ll * 0.9, -lw, -ll * 0.3, 0, 0)
        ctx.close_path()
        if side < 0:
            ctx.restore()
            ctx.save()
            ctx.translate(length * u, 0)
            ctx.rotate(side * 0.9 + math.pi)
            ctx.move_to(0, 0)
            ctx.curve_to(lw, -ll * 0.3, lw * 0.6, -ll * 0.9, 0, -ll)
            ctx.curve_to(-lw * 0.6, -ll * 0.9, -lw, -ll * 0.3, 0, 0)
            ctx.close_path()
        ctx.set_source(linear(0, -ll, 0, 0, [(0, GRASS_LIGHT), (1, GRASS_DARK)]))
        fill_outlined(ctx, 2)
        ctx.restore()
    # the tip leaf
    ctx.translate(length, 0)
    ctx.rotate(math.pi / 2)
    ctx.move_to(0, 0)
    ctx.curve_to(9, -6, 7, -18, 0, -24)
    ctx.curve_to(-7, -18, -9, -6, 0, 0)
    ctx.close_path()
    ctx.set_source(linear(0, -24, 0, 0, [(0, GRASS_LIGHT), (1, GRASS)]))
    fill_outlined(ctx, 2)
    ctx.restore()


def tuft_path(ctx, x, y, h, lean):
    """A single grass blade standing on (x, y), h tall, its tip leaning sideways by lean."""
    ctx.move_to(x - 3, y)
    ctx.curve_to(x - 1, y - h * 0.5, x + lean, y - h * 0.8, x + lean, y - h)
    ctx.curve_to(x + lean * 0.5, y - h * 0.6, x + 2, y - h * 0.3, x + 3, y)
    ctx.close_path()


def grass_tufts(ctx, x0, x1, y, seed=0, height=14):
    rng = np.random.RandomState(seed)
    x = x0
    while x < x1:
        h = rng.uniform(0.6, 1.0) * height
        lean = rng.uniform(-5, 5)
        tuft_path(ctx, x, y, h, lean)
        ctx.set_source_rgba(*shade(GRASS, rng.uniform(-0.25, 0.2)))
        ctx.fill()
        x += rng.uniform(3, 6)
