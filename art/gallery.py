#!/usr/bin/python3
"""Contact sheets of the generated art: every frame of every sheet at its shown size, labelled,
in frame order; every bitmap font setting sample texts by its descriptor.
Usage: gallery.py RES_DIR OUT_DIR"""

import glob
import json
import os
import sys

from PIL import Image, ImageDraw, ImageFont

LABEL_FONT = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12)
TITLE_FONT = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 18)
MAX_WIDTH = 1800


def checker(w, h, cell=8):
    img = Image.new("RGBA", (w, h), (200, 200, 200, 255))
    d = ImageDraw.Draw(img)
    for y in range(0, h, cell):
        for x in range((y // cell) % 2 * cell, w, cell * 2):
            d.rectangle([x, y, x + cell - 1, y + cell - 1], fill=(235, 235, 235, 255))
    return img


def frame_picture(sheet_img, rec):
    crop = sheet_img.crop((rec["x"], rec["y"], rec["x"] + rec["width"], rec["y"] + rec["height"]))
    if "sourceWidth" not in rec:
        return crop
    full = Image.new("RGBA", (rec["sourceWidth"], rec["sourceHeight"]), (0, 0, 0, 0))
    full.paste(crop, (rec["sourceX"], rec["sourceY"]))
    return full


def contact(title, items, out):
    """items: (label, RGBA picture); laid out in rows."""
    scale = 1.0
    widest = max(p.width for _, p in items)
    if widest > MAX_WIDTH:
        scale = MAX_WIDTH / widest
    cells = []
    for name, pic in items:
        if scale != 1.0:
            pic = pic.resize((max(1, int(pic.width * scale)), max(1, int(pic.height * scale))), Image.LANCZOS)
        cells.append((name, pic))
    rows, row, x, width = [], [], 0, 0
    for cell in cells:
        w = max(cell[1].width, 90) + 12
        if row and x + w > MAX_WIDTH:
            rows.append(row)
            row, x = [], 0
        row.append(cell)
        x += w
        width = max(width, x)
    rows.append(row)
    height = 34 + sum(max(p.height for _, p in r) + 30 for r in rows)
    sheet = Image.new("RGBA", (max(width, 400), height), (60, 64, 72, 255))
    d = ImageDraw.Draw(sheet)
    d.text((8, 6), title, font=TITLE_FONT, fill=(255, 255, 255, 255))
    y = 34
    for r in rows:
        x = 6
        rh = max(p.height for _, p in r)
        for name, pic in r:
            bg = checker(pic.width, pic.height)
            bg.alpha_composite(pic)
            sheet.paste(bg, (x, y))
            d.text((x, y + pic.height + 3), name, font=LABEL_FONT, fill=(255, 255, 210, 255))
            x += max(pic.width, 90) + 12
        y += rh + 30
    sheet.convert("RGB").save(out)


def sheets(res, out_dir):
    for path in sorted(glob.glob(os.path.join(res, "animations", "*.json")) + glob.glob(os.path.join(res, "img", "*.json"))):
        desc = json.load(open(path))
        img = Image.open(os.path.join(os.path.dirname(path), desc["image"])).convert("RGBA")
        name = os.path.splitext(os.path.basename(path))[0]
        folder = os.path.basename(os.path.dirname(path))
        if "uniform" in desc:
            u = desc["uniform"]
            items = [("%d" % (i + 1), img.crop((0, i * u["height"], u["width"], (i + 1) * u["height"])))
                     for i in range(u["numFrames"])]
            items = [(n, p.resize((p.width * 4, p.height * 4), Image.NEAREST)) for n, p in items]
        else:
            names = {v: k for k, v in desc["frameIndex"].items()}
            items = [(names.get(i + 1, str(i + 1)), frame_picture(img, rec))
                     for i, rec in enumerate(desc["sheet"]["frames"])]
        seqs = " ".join("%s(%d+%d, %dms)" % (s["name"], s["start"], s["count"], s["time"]) for s in desc.get("sequences", []))
        contact("%s/%s  %dx%d  %s" % (folder, name, img.width, img.height, seqs), items,
                os.path.join(out_dir, "%s_%s.png" % (folder, name)))
        print(folder, name)


def set_text(font, img, text, baseline=True):
    """Lays a text out by the descriptor's rules; returns the picture."""
    info = font["info"]
    glyphs = {int(k): font["frames"][v - 1] for k, v in font["mapping"].items()}
    kern = font.get("kernings", {})
    lines = text.split("\n")
    w = 40 + max(sum(glyphs[ord(c)]["xadvance"] for c in ln if ord(c) in glyphs) for ln in lines)
    h = info["lineHeight"] * len(lines) + 20
    out = Image.new("RGBA", (w + 20, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(out)
    for li, ln in enumerate(lines):
        top = li * info["lineHeight"]
        if baseline:
            d.line([(0, top + info["base"]), (w, top + info["base"])], fill=(255, 0, 0, 120))
        pen, last = 4, None
        for c in ln:
            g = glyphs.get(ord(c))
            if g is None:
                continue
            if last is not None:
                pen += kern.get("%d,%d" % (last, ord(c)), 0)
            if g["width"] > 0 and g["height"] > 0:
                pic = img.crop((g["x"], g["y"], g["x"] + g["width"], g["y"] + g["height"]))
                out.alpha_composite(pic, (pen + g["xoffset"], top + g["yoffset"]))
            pen += g["xadvance"]
            last = ord(c)
    return out


def fonts(res, out_dir):
    for path in sorted(glob.glob(os.path.join(res, "fonts", "*.json"))):
        font = json.load(open(path))
        img = Image.open(os.path.join(res, "fonts", os.path.basename(path)[:-5] + ".png")).convert("RGBA")
        name = os.path.basename(path)[:-5]
        codes = sorted(int(k) for k in font["mapping"])
        chars = "".join(chr(c) for c in codes if c != 32)
        samples = ["12,345", "0123456789", "7,7.7-7 07 -7 1,1"]
        if len(codes) > 40:
            samples = ["Tumblet Player 1", chars[:48], chars[48:96], chars[96:]]
        items = [(s[:30], set_text(font, img, s)) for s in samples if s]
        items.append(("font image", img))
        contact("fonts/%s  lineHeight %d base %d" % (name, font["info"]["lineHeight"], font["info"]["base"]),
                items, os.path.join(out_dir, "fonts_%s.png" % name))
        print("fonts", name)


def main():
    res, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    sheets(res, out_dir)
    fonts(res, out_dir)


if __name__ == "__main__":
    main()
