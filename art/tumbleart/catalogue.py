"""What the game expects of every sheet and font: names, frame sizes, frame names, sequences.
The generator draws to it and check.py verifies res/ against it."""


def seq(name, start, count, time, loops=0):
    return {"name": name, "start": start, "count": count, "time": time, "loopCount": loops}


def numbered(prefix, first, count):
    return ["%s%02d" % (prefix, i) for i in range(first, first + count)]


# name: (frame names, (width, height), catalogue image size, sequence)
ANIMATIONS = {
    "leafpoint": (numbered("", 0, 21), (186, 406), (794, 973), seq("anim", 1, 21, 800)),
    "mushroom": (numbered("", 1, 14), (250, 250), (934, 414), seq("anim", 1, 14, 560, 1)),
    "powerbarbackground": (numbered("", 0, 11), (176, 72), (944, 118), seq("anim", 1, 11, 960)),
    "powerup": (numbered("", 0, 16), (362, 392), (994, 1020), seq("anim", 1, 16, 1500)),
    "rockeffectpower": (numbered("", 0, 12), (82, 83), (176, 252), seq("anim", 1, 12, 1500)),
    "rockeffectpowerup": (numbered("", 0, 20), (105, 105), (414, 254), seq("anim", 1, 20, 800)),
    "rockeffectleafpoint": (numbered("", 0, 24), (105, 105), (609, 116), seq("anim", 1, 24, 1500)),
    "rockeffectmushroom": (["effectMushroom-animation%d" % i for i in range(9)], (105, 105), (307, 112),
                           seq("anim", 1, 9, 700)),
    "rockeffectmud": (numbered("", 0, 16), (105, 105), (510, 126), None),
    "loading": (numbered("loading", 0, 16), (202, 351), (510, 1618), seq("loading", 1, 16, 1000)),
    "tutorialEnergyWillBe": (numbered("tutorial-energy_will_be", 0, 23), (446, 404), (1325, 1382),
                             seq("anim", 1, 23, 2000)),
    "tutorialLeafpoint": (numbered("tutorial-leafpoint", 0, 23), (446, 404), (1766, 1889), seq("anim", 1, 23, 1600)),
    "tutorialMeteor": (numbered("tutorial-meteor", 0, 23), (446, 404), (1766, 1875), seq("anim", 1, 23, 1800)),
    "tutorialMud": (numbered("tutorial-mud", 0, 15), (446, 404), (1340, 1552), seq("anim", 1, 15, 1100)),
    "tutorialMushroom": (numbered("tutorial-mushroom", 0, 12), (446, 404), (1786, 987), seq("anim", 1, 12, 1000)),
    "tutorialReleaseToLaunch": (numbered("tutorial-release_to_launch", 0, 11), (446, 404), (1786, 974),
                                seq("anim", 1, 11, 1400)),
    "tutorialTapAndAim": (numbered("tutorial-tap_and_aim", 0, 23), (446, 404), (1786, 1946),
                          seq("anim", 1, 23, 2300)),
    "tutorialTapTheScreen": (numbered("tutorial-tap_the_screen", 0, 27), (446, 404), (1325, 1836),
                             seq("anim", 1, 27, 3500)),
    "tutorialThePowerOf": (numbered("tutorial-the_power_of", 0, 16), (446, 404), (1786, 1298),
                           seq("anim", 1, 16, 1300)),
}

# The menu's animated button face: an animation sheet kept with the images, frames untrimmed.
BUTTON_IMAGE = (numbered("", 0, 16), (226, 166), (914, 674), seq("anim", 1, 16, 2000))

T = True  # trimmed frame
# name: (catalogue image size, [(frame, width, height, trimmed)])
IMAGES = {
    "menuImage": ((1708, 1228), [
        ("background_halaman_utama", 1708, 960, False),
        ("tumblet_icon", 395, 266, False),
        ("start_game", 110, 64, False),
        ("upgrade", 144, 46, False),
        ("high_score", 107, 70, False),
        ("icon_rate", 125, 73, False),
        ("button_settings", 62, 67, False),
        ("facebook_connect", 108, 108, T),
        ("facebook_logout", 108, 108, T),
        ("button_invite", 138, 153, False),
        ("button_help", 62, 67, False),
    ]),
    "sceneGameImage": ((1023, 1011), [
        ("background_score", 257, 200, False),
        ("background_settings_ongame", 540, 527, T),
        ("boost", 132, 21, False),
        ("button_fb_cancel", 139, 96, False),
        ("button_fb_share", 139, 96, False),
        ("button_share", 150, 146, False),
        ("cloud", 250, 89, False),
        ("dimmer", 182, 158, False),
        ("frame_powerbar", 200, 83, False),
        ("game_button_quit", 179, 185, False),
        ("game_button_restart", 179, 185, False),
        ("game_button_resume", 179, 185, False),
        ("game_setting_icon", 56, 65, False),
        ("ground_0", 540, 105, T),
        ("ground_1", 540, 62, False),
        ("icon_currentscore", 51, 17, T),
        ("icon_highscore", 71, 72, False),
        ("icon_new_score", 79, 71, False),
        ("icon_on_post", 144, 144, False),
        ("mud", 206, 47, False),
        ("panel_fb", 490, 445, False),
        ("pb", 171, 25, False),
        ("pb_point", 11, 26, False),
        ("shooter_root", 206, 177, False),
        ("shooter_stem", 296, 101, False),
    ]),
    "sceneSettingsImage": ((535, 877), [
        ("background_settings", 539, 697, T),
        ("button_back", 85, 87, False),
        ("icon_off", 70, 90, T),
        ("icon_on", 70, 90, T),
        ("replay_tutorial", 317, 68, False),
        ("restore_data", 317, 47, False),
        ("sound_menu", 190, 55, False),
        ("upload_data", 317, 68, False),
    ]),
    "sceneUpgradeImage": ((867, 701), [
        ("background_upgrade", 539, 697, False),
        ("button_back", 85, 87, False),
        ("button_minus", 40, 44, False),
        ("button_plus", 40, 44, False),
        ("game_bar_upgrade_icon", 232, 29, False),
        ("upgrade_bounce", 160, 75, False),
        ("upgrade_energy", 160, 75, False),
        ("upgrade_gravity", 160, 75, False),
        ("upgrade_point", 160, 75, False),
        ("upgrade_power", 160, 75, False),
        ("upgrade_spore", 160, 75, False),
        ("background_frame_description", 328, 340, T),
        ("button_close_description", 53, 54, False),
        ("button_help", 62, 67, False),
    ]),
    "tutorialImage": ((815, 508), [
        ("avoid_the_mud", 269, 45, False),
        ("btn_tutorial_ok", 200, 82, False),
        ("btn_tutorial_skip", 160, 66, False),
        ("energy", 457, 108, False),
        ("get_leaf_point", 340, 106, False),
        ("get_meteor", 377, 108, False),
        ("hit_mushroom", 360, 108, False),
        ("release_to_launch", 468, 45, False),
        ("tap_and_aim", 231, 54, False),
        ("tap_the_screen", 352, 169, False),
        ("the_power_of", 519, 115, False),
    ]),
    # Ours: the high-score list's pictures (see art/README.md).
    "sceneHighScoreImage": (None, [
        ("icon_default_user", 80, 80, False),
        ("separator", 300, 6, False),
        ("row_background_0", 520, 120, False),
        ("row_background_1", 520, 120, False),
        ("row_background_self", 520, 120, False),
    ]),
}

DIGITS = [ord(c) for c in "0123456789"]
SPACE, PLUS, COMMA, HYPHEN, STOP, UNDERSCORE = 32, 43, 44, 45, 46, 95

KERNINGS_7 = {"55,44": -3, "55,45": -1, "55,46": -2, "48,55": -1, "45,55": -2}

# The score font's glyph boxes: code: (width, height, xadvance, xoffset, yoffset)
ARTIFIKA_CURRENTSCORE_METRICS = {
    32: (0, 0, 17, 0, 59),
    48: (48, 58, 41, 4, 16),
    49: (30, 58, 22, 2, 15),
    50: (46, 58, 36, 3, 15),
    51: (44, 58, 36, 4, 16),
    52: (48, 58, 36, 2, 15),
    53: (44, 58, 36, 3, 16),
    54: (44, 58, 37, 5, 16),
    55: (44, 58, 32, 2, 15),
    56: (44, 58, 37, 5, 16),
    57: (44, 58, 37, 4, 16),
    44: (24, 32, 18, 5, 50),
    46: (24, 24, 18, 5, 50),
    95: (40, 20, 34, 4, 64),
    45: (32, 20, 28, 5, 36),
}

# name: (fontface, lineHeight, base, glyph codes in order, kernings or None)
FONTS = {
    "artifikaCurrentscore": ("Artifika", 85, 71, [SPACE] + DIGITS + [COMMA, STOP, UNDERSCORE, HYPHEN], None),
    "artifikaHighscore": ("Artifika", 85, 71, [SPACE] + DIGITS + [COMMA, STOP, UNDERSCORE, HYPHEN], None),
    "vanillaNumber": ("Vanilla", 53, 47, [SPACE] + DIGITS + [COMMA, STOP, UNDERSCORE, HYPHEN], None),
    "artifikaNumber": ("Amaranth", 58, 46, [SPACE, PLUS, COMMA, HYPHEN, STOP] + DIGITS + [UNDERSCORE], KERNINGS_7),
    "amaranthNumber": ("Amaranth", 59, 47, [SPACE] + DIGITS + [COMMA, STOP, HYPHEN], KERNINGS_7),
    "alegreyaFull": ("Alegreya", 63, 51, list(range(32, 127)), None),
    "calibriNumber": ("Calibri", 67, 54, [SPACE, PLUS] + DIGITS + [COMMA, STOP], {}),
    "BoogalooFull": ("Boogaloo", 81, 68, list(range(32, 127)) + list(range(0xC0, 0x100)), None),
}

SCROLLBAR = ("highscore_scrollbar_front", 20, 20, 3)

SOUNDS = ["btnBackClicked00", "btnClicked00", "btnClickedWood00", "btnDowngrade00", "btnOnGame00", "btnOnGame01",
          "btnUpgrade00", "onGameStart", "onGround", "onLeafPoint", "onMud", "onMushroom", "onPowerUp"]
MUSIC = ["backsound00", "backsound01"]
