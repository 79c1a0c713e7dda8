#!/usr/bin/python3
"""Contact sheets of the leaderboard screen and of each moment of the first-run tutorial, taken
from the real game running headless, as gallery_screens.py takes the menu's.
Usage: gallery_play.py TUMBLET_EXE OUT_DIR"""

import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gallery_screens  # noqa: E402
from gallery_screens import contact, find, run  # noqa: E402

EXE = None
WORK = None

# The card and the flight's hints in the order a player meets them, and their labels.
CARD = ("tutorialTapAndAim", "aiming begins: the one card")
HINTS = [
    ("tutorialTapTheScreen", "just after the launch"),
    ("tutorialEnergyWillBe", "the first boost"),
    ("tutorialMushroom", "a mushroom in view"),
    ("tutorialMud", "mud in view"),
    ("tutorialLeafpoint", "a leaf point in view"),
    ("tutorialMeteor", "a meteor in view"),
]


def find_anywhere(dump, name):
    """The first object of that name in the scenes or the overlay."""
    return find(dump["root"], name) or find(dump["overlay"], name)


def tap_anywhere(frame, dump, name):
    obj = find_anywhere(dump, name)
    if not obj:
        raise SystemExit("gallery: no %s in the dump" % name)
    b = obj["bounds"]
    x, y = (b[0] + b[2]) / 2, (b[1] + b[3]) / 2
    return "%d touch began %.2f %.2f\n%d touch ended %.2f %.2f\n" % (frame, x, y, frame, x, y)


# 2 January 2027, noon UTC: the day the boards' scores were made, a day earlier for each next one.
MADE_AT = 1798891200


def write_scores(name, scores):
    """The local board's file in the data folder `run` will use for `name`."""
    folder = os.path.join(WORK, name, "data")
    os.makedirs(folder, exist_ok=True)
    board = [{"score": s, "at": MADE_AT - 86400 * i} for i, s in enumerate(scores)]
    with open(os.path.join(folder, "gameservices.json"), "w") as f:
        json.dump({"leaderboards": {"": board}, "achievements": []}, f)


def drag(first, y0, y1, steps):
    """A finger from y0 to y1 over `steps` frames from `first` on, at the list's middle."""
    lines = ["%d touch began 270 %.1f" % (first, y0)]
    for i in range(1, steps + 1):
        lines.append("%d touch moved 270 %.1f" % (first + i, y0 + (y1 - y0) * i / steps))
    lines.append("%d touch ended 270 %.1f" % (first + steps, y1))
    return "\n".join(lines) + "\n"


def leaderboard(out):
    _, probe = run("board-probe", "", 20, [], [20])
    opened = tap_anywhere(25, probe[20], "btnHighScore")
    shots = []
    write_scores("board-empty", [])
    empty, _ = run("board-empty", opened, 40, [40])
    shots.append(("no score yet", empty[40]))
    ten = [15000, 9000, 4200, 3100, 2500, 1800, 1200, 700, 300, 90]
    write_scores("board-ten", ten)
    rest, _ = run("board-ten", opened, 40, [40])
    shots.append(("ten scores", rest[40]))
    _, wide_probe = run("board-wide-probe", "", 20, [], [20], extra=["--window", "810x960"])
    write_scores("board-wide", ten)
    wide, _ = run("board-wide", tap_anywhere(25, wide_probe[20], "btnHighScore"), 40, [40],
                  extra=["--window", "810x960"])
    shots.append(("a wider screen", wide[40]))
    write_scores("board-dragged", ten)
    dragged, _ = run("board-dragged", opened + drag(45, 750, 250, 10), 80, [80])
    shots.append(("dragged to the end", dragged[80]))
    write_scores("board-long", [1234567 - 977 * i for i in range(1000)])
    flung, _ = run("board-long", opened + drag(45, 800, 300, 4), 52, [52])
    shots.append(("1,000 scores, flung", flung[52]))
    contact("Leaderboard screen", shots, os.path.join(out, "screen_leaderboard.png"))


def tutorial(out):
    """Autoplay meets the card and every hint within a few runs; a first run finds the frames, a
    second takes the pictures a little into each. The drag's hint comes from a scripted drag."""
    game = ["--start-scene", "sceneGame"]
    autoplay = game + ["--autoplay", "4", "--seed", "1"]
    run("tutorial-probe", "", 3000, [], extra=autoplay + ["--trace", trace_path()])
    first = {}
    with open(trace_path()) as lines:
        for line in lines:
            t = json.loads(line)
            for shown in (t.get("tutorialCard", ""), t.get("tutorialHint", "")):
                if shown and shown not in first:
                    first[shown] = t["frame"]
    wanted = [CARD] + HINTS
    missing = [name for name, _ in wanted if name not in first]
    if missing:
        raise SystemExit("gallery: autoplay met no %s" % ", ".join(missing))
    # The card a few frames in (autoplay reads it ten frames, then closes it); each hint once it
    # has faded in.
    at = {name: first[name] + (5 if name == CARD[0] else 12) for name, _ in wanted}
    pictures, _ = run("tutorial-cards", "", max(at.values()) + 1, sorted(set(at.values())),
                      extra=autoplay)

    _, looks = run("tutorial-look", "", 6, [], [5], extra=game)
    ok = looks[5]
    script = (tap_anywhere(10, ok, "btnTutorialOK") +
              "40 touch began 330 785\n42 touch moved 330 770\n44 touch moved 330 755\n")
    hint, _ = run("tutorial-hint", script, 50, [48], extra=game)
    _, wide_look = run("tutorial-wide-look", "", 6, [], [5], extra=game + ["--window", "810x960"])
    wide, _ = run("tutorial-wide", "", 8, [8], extra=game + ["--window", "810x960"])

    shots = [(CARD[1], pictures[at[CARD[0]]]), ("a wider screen", wide[8]),
             ("the stem dragged: a hint", hint[48])]
    shots += [(label, pictures[at[name]]) for name, label in HINTS]
    contact("First-run tutorial", shots, os.path.join(out, "screen_tutorial.png"))


def trace_path():
    return os.path.join(WORK, "tutorial-probe.jsonl")


def main():
    global EXE, WORK
    EXE, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="tumblet-gallery-play-") as WORK:
        # The runs are gallery_screens' own, in this folder.
        gallery_screens.EXE, gallery_screens.WORK = EXE, WORK
        leaderboard(out)
        tutorial(out)


if __name__ == "__main__":
    main()
