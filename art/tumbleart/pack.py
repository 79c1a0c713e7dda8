"""Sheet packer: trims transparent borders, stores identical pictures once, packs the rest into one
image of at most 2048 on a side (MaxRects, best short side fit) and writes the descriptor."""

import hashlib
import io
import json
import os
import random
import subprocess

import numpy as np
from PIL import Image

MAX_SIDE = 2048
PADDING = 2


class Frame:
    def __init__(self, name, pixels, trimmed=True):
        self.name = name
        self.pixels = pixels  # (h, w, 4) premultiplied BGRA
        self.trimmed = trimmed


def trim_box(pixels):
    alpha = pixels[:, :, 3]
    rows = np.nonzero(alpha.any(axis=1))[0]
    cols = np.nonzero(alpha.any(axis=0))[0]
    if len(rows) == 0:
        return 0, 0, 1, 1  # keep one (transparent) pixel for an empty picture
    return int(cols[0]), int(rows[0]), int(cols[-1] + 1), int(rows[-1] + 1)


class MaxRects:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.free = [(0, 0, w, h)]

    def insert(self, w, h):
        best, best_key = None, None
        for fx, fy, fw, fh in self.free:
            if w <= fw and h <= fh:
                key = (min(fw - w, fh - h), max(fw - w, fh - h), fy, fx)
                if best_key is None or key < best_key:
                    best, best_key = (fx, fy), key
        if best is None:
            return None
        self._split(best[0], best[1], w, h)
        return best

    def _split(self, x, y, w, h):
        out = []
        for fx, fy, fw, fh in self.free:
            if x >= fx + fw or x + w <= fx or y >= fy + fh or y + h <= fy:
                out.append((fx, fy, fw, fh))
                continue
            if x > fx:
                out.append((fx, fy, x - fx, fh))
            if x + w < fx + fw:
                out.append((x + w, fy, fx + fw - x - w, fh))
            if y > fy:
                out.append((fx, fy, fw, y - fy))
            if y + h < fy + fh:
                out.append((fx, y + h, fw, fy + fh - y - h))
        # drop rectangles contained in others
        out = sorted(set(out))
        self.free = [a for i, a in enumerate(out)
                     if not any(i != j and a[0] >= b[0] and a[1] >= b[1] and a[0] + a[2] <= b[0] + b[2]
                                and a[1] + a[3] <= b[1] + b[3] for j, b in enumerate(out))]


ORDERS = [
    lambda s: (-s[1], -s[0]),  # tallest first
    lambda s: (-s[0], -s[1]),  # widest first
    lambda s: (-s[0] * s[1], -s[1]),  # largest first
    lambda s: (-max(s), -min(s)),  # longest side first
]


def place_in_order(sizes, order, w, h, pad):
    bins = MaxRects(w + pad, h + pad)
    spots = [None] * len(sizes)
    for i in order:
        pos = bins.insert(sizes[i][0] + pad, sizes[i][1] + pad)
        if pos is None:
            return None
        spots[i] = pos
    return spots


def place(sizes, w, h, pad, tries=0):
    """Positions for the sizes inside w x h, or None; tries a few orders of insertion, then, when
    the pictures could fit by area, up to `tries` shuffled orders (from a fixed seed)."""
    for order_key in ORDERS:
        spots = place_in_order(sizes, sorted(range(len(sizes)), key=lambda i: (order_key(sizes[i]), i)), w, h, pad)
        if spots:
            return spots
    if sum((a + pad) * (b + pad) for a, b in sizes) <= (w + pad) * (h + pad):
        rng = random.Random(1)
        order = list(range(len(sizes)))
        for _ in range(tries):
            rng.shuffle(order)
            spots = place_in_order(sizes, order, w, h, pad)
            if spots:
                return spots
    return None


def used_size(sizes, spots):
    return (max(spots[i][0] + sizes[i][0] for i in range(len(sizes))),
            max(spots[i][1] + sizes[i][1] for i in range(len(sizes))))


def layout(sizes, target=None):
    """Chooses the image size: the catalogue's size when everything fits into it, else the
    smallest image found within MAX_SIDE."""
    if target:
        for pad in (PADDING, 1):
            spots = place(sizes, target[0], target[1], pad, tries=3000)
            if spots:
                return spots, target
    area = sum((w + PADDING) * (h + PADDING) for w, h in sizes)
    widest = max(w for w, _ in sizes)
    best = None
    for width in sorted(set([widest] + [int(area ** 0.5 * f) for f in (0.8, 0.9, 1.0, 1.1, 1.2, 1.4, 1.7, 2.0)])):
        width = min(MAX_SIDE, max(width, widest))
        spots = place(sizes, width, MAX_SIDE, PADDING)
        if spots is None:
            continue
        size = used_size(sizes, spots)
        key = (max(size) * 1.0 + 0.0002 * size[0] * size[1],)
        if best is None or key < best[0]:
            best = (key, spots, size)
    if best is None:
        raise RuntimeError("frames do not fit into %d x %d" % (MAX_SIDE, MAX_SIDE))
    return best[1], best[2]


def pack(frames, target=None):
    """Returns (image pixels, frame records) for the frames in order."""
    uniques, keys, records = [], {}, []
    for f in frames:
        x0, y0, x1, y1 = trim_box(f.pixels) if f.trimmed else (0, 0, f.pixels.shape[1], f.pixels.shape[0])
        crop = f.pixels[y0:y1, x0:x1]
        digest = hashlib.sha1(crop.tobytes() + bytes(str(crop.shape), "ascii")).hexdigest()
        if digest not in keys:
            keys[digest] = len(uniques)
            uniques.append(crop)
        records.append((keys[digest], x0, y0, f))
    sizes = [(u.shape[1], u.shape[0]) for u in uniques]
    spots, (w, h) = layout(sizes, target)
    image = np.zeros((h, w, 4), dtype=np.uint8)
    for u, (x, y) in zip(uniques, spots):
        image[y:y + u.shape[0], x:x + u.shape[1]] = u
    out = []
    for ui, x0, y0, f in records:
        x, y = spots[ui]
        rec = {"x": x, "y": y, "width": sizes[ui][0], "height": sizes[ui][1]}
        if f.trimmed:
            rec.update({"sourceX": x0, "sourceY": y0, "sourceWidth": f.pixels.shape[1],
                        "sourceHeight": f.pixels.shape[0]})
        out.append(rec)
    return image, out


# ---------------------------------------------------------------- files


def to_rgba(pixels):
    """Premultiplied BGRA to straight RGBA."""
    p = pixels.astype(np.uint32)
    a = p[:, :, 3]
    out = np.zeros(pixels.shape, dtype=np.uint8)
    nz = a > 0
    for src, dst in ((2, 0), (1, 1), (0, 2)):
        c = np.zeros(a.shape, dtype=np.uint32)
        c[nz] = (p[:, :, src][nz] * 255 + a[nz] // 2) // a[nz]
        out[:, :, dst] = np.minimum(c, 255)
    out[:, :, 3] = a
    return out


def write_png(path, pixels, optimise=True):
    """Writes a PNG without metadata; optipng squeezes it (losslessly, deterministically)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img = Image.fromarray(to_rgba(pixels), "RGBA")
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=True)
    with open(path, "wb") as fh:
        fh.write(buf.getvalue())
    if optimise:
        subprocess.run(["optipng", "-quiet", "-o2", "-strip", "all", path], check=True)


def write_json(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as fh:
        json.dump(data, fh, indent=1)
        fh.write("\n")


def write_sheet(folder, name, frames, sequence=None, target=None):
    """Packs the frames and writes <folder>/<name>.png and <folder>/<name>.json."""
    image, records = pack(frames, target)
    write_png(os.path.join(folder, name + ".png"), image)
    desc = {
        "image": name + ".png",
        "sheet": {"sheetContentWidth": image.shape[1], "sheetContentHeight": image.shape[0], "frames": records},
        "frameIndex": {f.name: i + 1 for i, f in enumerate(frames)},
    }
    if sequence is not None:
        desc["sequences"] = [sequence]
    write_json(os.path.join(folder, name + ".json"), desc)
    return image.shape[1], image.shape[0]
