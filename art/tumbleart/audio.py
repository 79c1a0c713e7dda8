"""A small synthesiser for the sound effects and the two looping tunes (44.1 kHz, 16 bit)."""

import os
import subprocess
import tempfile
import wave

import functools

import numpy as np

SR = 44100


def t_axis(seconds):
    return np.arange(int(SR * seconds)) / SR


def env(n, attack=0.002, decay=0.1, curve=1.0):
    """Attack then exponential decay over n samples."""
    t = np.arange(n) / SR
    a = np.clip(t / max(attack, 1e-5), 0, 1)
    return a * np.exp(-t / max(decay, 1e-5) * curve)


def biquad(x, kind, freq, q=0.7):
    """RBJ biquad (lowpass, highpass, bandpass); freq may be an array (a sweep)."""
    freq = np.broadcast_to(np.asarray(freq, dtype=float), x.shape)
    w0 = 2 * np.pi * np.minimum(freq, SR * 0.45) / SR
    c, s = np.cos(w0), np.sin(w0)
    alpha = s / (2 * q)
    if kind == "low":
        b0, b1, b2 = (1 - c) / 2, 1 - c, (1 - c) / 2
    elif kind == "high":
        b0, b1, b2 = (1 + c) / 2, -(1 + c), (1 + c) / 2
    else:
        b0, b1, b2 = alpha, np.zeros_like(c), -alpha
    a0 = 1 + alpha
    coef = [(b0 / a0).tolist(), (b1 / a0).tolist(), (b2 / a0).tolist(), (-2 * c / a0).tolist(),
            ((1 - alpha) / a0).tolist()]
    xs = x.tolist()
    y = [0.0] * len(xs)
    x1 = x2 = y1 = y2 = 0.0
    B0, B1, B2, A1, A2 = coef
    for i, xi in enumerate(xs):
        yi = B0[i] * xi + B1[i] * x1 + B2[i] * x2 - A1[i] * y1 - A2[i] * y2
        x2, x1, y2, y1 = x1, xi, y1, yi
        y[i] = yi
    return np.array(y)


def tone(freq, seconds, phase=0.0):
    """A sine whose frequency may follow an array (a glide)."""
    n = int(SR * seconds)
    f = np.broadcast_to(np.asarray(freq, dtype=float), (n,))
    return np.sin(phase + 2 * np.pi * np.cumsum(f) / SR)


def noise(seconds, seed):
    return np.random.RandomState(seed).uniform(-1, 1, int(SR * seconds))


def finish(x, peak=0.8, fade=0.004):
    """Normalises, and fades both ends so an effect starts and stops on silence."""
    x = np.asarray(x, dtype=float)
    m = np.max(np.abs(x)) or 1.0
    x = x / m * peak
    nf = int(SR * fade)
    x[:nf] *= np.linspace(0, 1, nf)
    x[-nf:] *= np.linspace(1, 0, nf)
    return x


def write_wav(path, x, channels=1):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = np.clip(np.round(x * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(data.tobytes())


# ---------------------------------------------------------------- effects


def woodblock(freq, seconds=0.12, seed=1, bright=1.0):
    t = t_axis(seconds)
    n = len(t)
    body = (np.sin(2 * np.pi * freq * t) * env(n, 0.0005, 0.028)
            + 0.5 * np.sin(2 * np.pi * freq * 2.76 * t) * env(n, 0.0005, 0.012)
            + 0.25 * np.sin(2 * np.pi * freq * 5.4 * t) * env(n, 0.0005, 0.006) * bright)
    click = biquad(noise(seconds, seed), "band", freq * 3, 1.5) * env(n, 0.0002, 0.004)
    return body + 0.6 * click


def pad_to(x, seconds):
    out = np.zeros(int(SR * seconds))
    out[:len(x)] += x[:len(out)]
    return out


def place(buf, x, at):
    i = int(SR * at)
    j = min(len(buf), i + len(x))
    buf[i:j] += x[:j - i]


def btn_clicked():
    return finish(woodblock(1100, 0.12, 2))


def btn_clicked_wood():
    return finish(woodblock(620, 0.16, 3, bright=0.6))


def btn_back_clicked():
    buf = np.zeros(int(SR * 0.2))
    place(buf, woodblock(1200, 0.1, 4), 0)
    place(buf, 0.8 * woodblock(800, 0.1, 5), 0.07)
    return finish(buf)


def btn_on_game(freq=1400, seed=6):
    t = t_axis(0.14)
    pop = tone(freq * (1 + 0.6 * np.exp(-t * 60)), 0.14) * env(len(t), 0.001, 0.03)
    return finish(pop + 0.4 * woodblock(freq * 0.7, 0.14, seed))


def btn_on_game_pause():
    buf = np.zeros(int(SR * 0.2))
    place(buf, btn_on_game(1300, 7), 0)
    place(buf, 0.7 * btn_on_game(1000, 8), 0.06)
    return finish(buf)


def bell(freq, seconds, decay=0.25):
    t = t_axis(seconds)
    n = len(t)
    return (np.sin(2 * np.pi * freq * t) * env(n, 0.003, decay)
            + 0.45 * np.sin(2 * np.pi * freq * 2.0 * t) * env(n, 0.003, decay * 0.5)
            + 0.25 * np.sin(2 * np.pi * freq * 3.01 * t) * env(n, 0.003, decay * 0.3)
            + 0.12 * np.sin(2 * np.pi * freq * 4.2 * t) * env(n, 0.003, decay * 0.2))


def arpeggio(freqs, step, seconds, decay=0.2, level=None):
    buf = np.zeros(int(SR * seconds))
    for k, f in enumerate(freqs):
        place(buf, (level[k] if level else 1.0) * bell(f, seconds - k * step, decay), k * step)
    return buf


def btn_upgrade():
    return finish(arpeggio([523.25, 659.25, 783.99, 1046.5], 0.05, 0.45, 0.12))


def btn_downgrade():
    return finish(arpeggio([783.99, 622.25, 523.25, 392.0], 0.05, 0.45, 0.12))


def on_game_start():
    buf = arpeggio([392.0, 523.25, 659.25, 783.99, 1046.5], 0.09, 1.1, 0.3)
    t = t_axis(1.1)
    sparkle = biquad(noise(1.1, 9), "high", 6000) * env(len(t), 0.3, 0.2) * 0.3
    return finish(buf + sparkle)


def on_ground():
    seconds = 0.3
    t = t_axis(seconds)
    n = len(t)
    thump = tone(55 + 90 * np.exp(-t * 30), seconds) * env(n, 0.001, 0.07)
    dirt = biquad(noise(seconds, 10), "low", 900) * env(n, 0.0005, 0.03)
    return finish(thump + 0.8 * dirt, 0.85)


def on_leaf_point():
    buf = arpeggio([1046.5, 1318.5, 1568.0, 2093.0], 0.055, 0.8, 0.18)
    t = t_axis(0.8)
    shimmer = sum(np.sin(2 * np.pi * f * t) * env(len(t), 0.05, 0.15) * 0.12 for f in (2637, 3136, 3520))
    return finish(buf + shimmer * (1 + 0.5 * np.sin(2 * np.pi * 18 * t)))


def on_mud():
    """A wet squelch: dark noise through a sweeping resonance, a sucking tone and a few bubbles."""
    seconds = 0.45
    t = t_axis(seconds)
    n = len(t)
    sweep = 220 + 700 * np.sin(np.pi * np.clip(t / 0.3, 0, 1)) ** 2
    dark = biquad(noise(seconds, 11), "low", 1800)
    squelch = biquad(dark, "band", sweep, 6.0) * env(n, 0.008, 0.12)
    suck = tone(260 + 300 * np.clip(t / 0.18, 0, 1) + 25 * np.sin(2 * np.pi * 31 * t), seconds) * env(n, 0.01, 0.06)
    bubbles = np.zeros(n)
    for at, f in ((0.14, 420), (0.22, 560), (0.3, 360)):
        m = int(SR * 0.05)
        place(bubbles, tone(f * (1 + np.linspace(0, 1.0, m)), 0.05) * env(m, 0.003, 0.012), at)
    return finish(biquad(squelch * 3 + 0.5 * suck + 0.45 * bubbles, "low", 3500))


def on_mushroom():
    seconds = 0.6
    t = t_axis(seconds)
    n = len(t)
    f = (180 + 260 * (1 - np.exp(-t * 8))) * (1 + 0.18 * np.sin(2 * np.pi * 14 * t) * np.exp(-t * 3))
    boing = tone(f, seconds) * env(n, 0.002, 0.22)
    boing += 0.3 * tone(f * 2, seconds) * env(n, 0.002, 0.1)
    return finish(boing + 0.5 * woodblock(300, seconds, 12) * 0.5)


def on_power_up():
    seconds = 0.8
    t = t_axis(seconds)
    n = len(t)
    whoosh = biquad(noise(seconds, 13), "band", 400 + 4000 * (t / seconds) ** 1.5, 2.0)
    whoosh *= np.sin(np.pi * np.clip(t / seconds, 0, 1)) ** 1.5
    rise = tone(300 + 1200 * (t / seconds) ** 2, seconds) * np.clip(t / 0.1, 0, 1) * np.exp(-np.maximum(t - 0.5, 0) * 12)
    chime = np.zeros(n)
    place(chime, bell(1568, 0.3, 0.1), 0.45)
    place(chime, bell(2093, 0.3, 0.1), 0.52)
    return finish(whoosh * 1.2 + 0.35 * rise + 0.5 * chime)


EFFECTS = {
    "btnBackClicked00": btn_back_clicked,
    "btnClicked00": btn_clicked,
    "btnClickedWood00": btn_clicked_wood,
    "btnDowngrade00": btn_downgrade,
    "btnOnGame00": btn_on_game,
    "btnOnGame01": btn_on_game_pause,
    "btnUpgrade00": btn_upgrade,
    "onGameStart": on_game_start,
    "onGround": on_ground,
    "onLeafPoint": on_leaf_point,
    "onMud": on_mud,
    "onMushroom": on_mushroom,
    "onPowerUp": on_power_up,
}


def write_effects(res):
    for name, fn in EFFECTS.items():
        write_wav(os.path.join(res, "sounds", name + ".wav"), fn())
    return "%d effects" % len(EFFECTS)


# ---------------------------------------------------------------- music

NOTE = {n: i for i, n in enumerate(["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"])}


def freq(name):
    """'C4' style note name to hertz."""
    pitch, octave = name[:-1], int(name[-1])
    return 440.0 * 2 ** ((NOTE[pitch] + 12 * (octave + 1) - 69) / 12)


class Loop:
    """A stereo buffer of a whole number of bars; notes past the end wrap to the start, so the
    tune loops seamlessly."""

    def __init__(self, bpm, bars):
        self.beat = 60.0 / bpm
        self.n = int(round(SR * self.beat * 4 * bars))
        self.buf = np.zeros((self.n, 2))

    def add(self, x, beat, pan=0.0, gain=1.0):
        i = int(round(beat * self.beat * SR)) % self.n
        idx = (np.arange(len(x)) + i) % self.n
        left, right = np.sqrt(0.5 * (1 - pan)), np.sqrt(0.5 * (1 + pan))
        np.add.at(self.buf[:, 0], idx, x * gain * left)
        np.add.at(self.buf[:, 1], idx, x * gain * right)


def marimba(f, seconds):
    t = t_axis(seconds)
    n = len(t)
    return (np.sin(2 * np.pi * f * t) * env(n, 0.002, 0.35)
            + 0.35 * np.sin(2 * np.pi * f * 4 * t) * env(n, 0.001, 0.05)
            + 0.15 * np.sin(2 * np.pi * f * 10 * t) * env(n, 0.0005, 0.01))


def pluck(f, seconds, bright=0.5):
    t = t_axis(seconds)
    n = len(t)
    out = np.zeros(n)
    for h in range(1, 7):
        out += (bright ** (h - 1)) / h * np.sin(2 * np.pi * f * h * t) * env(n, 0.003, 0.25 / h ** 0.5)
    return out


def bass(f, seconds):
    t = t_axis(seconds)
    n = len(t)
    e = env(n, 0.004, 0.5) * np.clip((seconds - t) / 0.02, 0, 1)
    return (np.sin(2 * np.pi * f * t) + 0.3 * np.sin(2 * np.pi * 2 * f * t) + 0.1 * np.sin(2 * np.pi * 3 * f * t)) * e


def pad_chord(freqs, seconds):
    t = t_axis(seconds)
    n = len(t)
    e = np.clip(t / 0.3, 0, 1) * np.clip((seconds - t) / 0.3, 0, 1)
    out = np.zeros(n)
    for k, f in enumerate(freqs):
        for d in (-0.003, 0.003):
            out += np.sin(2 * np.pi * f * (1 + d) * t + k)
    return out * e / (2 * len(freqs))


def kick():
    t = t_axis(0.3)
    return tone(45 + 110 * np.exp(-t * 35), 0.3) * env(len(t), 0.001, 0.09)


@functools.lru_cache(maxsize=None)
def snare(seed):
    t = t_axis(0.2)
    n = len(t)
    return 0.7 * biquad(noise(0.2, seed), "high", 1500) * env(n, 0.001, 0.05) + 0.4 * tone(190, 0.2) * env(n, 0.001, 0.04)


@functools.lru_cache(maxsize=None)
def hat(seed):
    t = t_axis(0.06)
    return biquad(noise(0.06, seed), "high", 7000) * env(len(t), 0.0005, 0.015)


@functools.lru_cache(maxsize=None)
def shaker(seed):
    t = t_axis(0.09)
    return biquad(noise(0.09, seed), "band", 6000, 1.2) * env(len(t), 0.02, 0.02)


CHORDS = {
    "C": ["C", "E", "G"], "Am": ["A", "C", "E"], "F": ["F", "A", "C"], "G": ["G", "B", "D"],
    "Dm": ["D", "F", "A"], "Em": ["E", "G", "B"],
}


def chord_freqs(name, octave):
    notes = CHORDS[name]
    out, last = [], -1
    for nn in notes:
        f = freq(nn + str(octave))
        while out and f <= out[-1]:
            f *= 2
        out.append(f)
    return out


def master(buf):
    """Soft limiting, then the loop is turned so that it starts at a zero crossing of both channels."""
    x = np.tanh(buf / (np.max(np.abs(buf)) or 1) * 1.3) * 0.89
    mono = x[:, 0] + x[:, 1]
    start = 0
    for i in range(1, min(len(mono), SR // 20)):
        if mono[i - 1] <= 0 < mono[i] and abs(x[i, 0]) < 0.01 and abs(x[i, 1]) < 0.01:
            start = i
            break
    x = np.roll(x, -start, axis=0)
    return x


def menu_tune():
    """A gentle marimba tune over plucked bass, 100 bpm, 12 bars."""
    song = Loop(100, 12)
    progression = ["C", "Am", "F", "G", "C", "Am", "Dm", "G", "F", "G", "C", "C"]
    melody = [
        "E5 - G5 - C6 - G5 -", "A5 - E5 - C5 - E5 -", "F5 - A5 - C6 - A5 G5", "D5 - G5 - B5 - D6 -",
        "E5 - G5 - C6 - D6 E6", "C6 - A5 - E5 - A5 -", "D5 F5 A5 - F5 - D5 -", "G5 - B5 - D6 - B5 -",
        "A5 - C6 - A5 - F5 -", "G5 - B5 - D6 - G5 -", "E5 - G5 - C6 - B5 G5", "C6 - - - G5 - E5 -",
    ]
    for bar, chord in enumerate(progression):
        b0 = bar * 4
        root = freq(CHORDS[chord][0] + "2")
        for k, beat in enumerate((0, 1.5, 2, 3)):
            f = root if k != 2 else root * 1.5
            song.add(bass(f, song.beat * 0.9), b0 + beat, -0.1, 0.55)
        song.add(pad_chord(chord_freqs(chord, 4), song.beat * 4), b0, 0.0, 0.25)
        for k, note in enumerate(melody[bar].split()):
            if note != "-":
                song.add(marimba(freq(note), 0.9), b0 + k * 0.5, 0.25, 0.42)
        for k in range(8):
            song.add(shaker(100 + k % 4), b0 + k * 0.5, 0.4, 0.06 if k % 2 else 0.1)
        for k, f in enumerate(chord_freqs(chord, 5)):
            song.add(pluck(f, 0.4, 0.3), b0 + 1 + k * 0.33 + (bar % 2), -0.35, 0.12)
    return master(song.buf)


def game_tune():
    """A bouncy tune with drums for a run, 126 bpm, 16 bars."""
    song = Loop(126, 16)
    progression = ["C", "G", "Am", "F"] * 3 + ["Dm", "G", "C", "G"]
    riff = ["C5 E5 G5 E5 A5 G5 E5 D5", "B4 D5 G5 D5 B5 A5 G5 D5", "C5 E5 A5 E5 C6 B5 A5 E5", "A4 C5 F5 C5 A5 G5 F5 C5"]
    lead = [
        "G5 - - E5 G5 - A5 G5", "D6 - B5 - G5 - - -", "E6 - C6 - A5 - C6 -", "F5 - A5 - C6 - - -",
        "G5 - - E5 G5 - C6 -", "D6 - B5 - G5 - A5 B5", "C6 - - A5 E5 - A5 -", "F5 - A5 - G5 - F5 E5",
        "E5 G5 C6 - G5 E5 - -", "D5 G5 B5 - D6 - - -", "E5 A5 C6 - E6 - C6 -", "F5 A5 C6 - A5 - G5 F5",
        "D5 F5 A5 - D6 - A5 -", "B5 - D6 - G6 - D6 -", "E6 - D6 C6 G5 - E5 -", "D5 - G5 - B5 - D6 -",
    ]
    for bar, chord in enumerate(progression):
        b0 = bar * 4
        root = freq(CHORDS[chord][0] + "2")
        for k in range(8):
            f = root * (2 if k % 4 == 3 else 1)
            song.add(bass(f, song.beat * 0.45), b0 + k * 0.5, 0.0, 0.5)
        for beat in (0, 1, 2, 3):
            song.add(kick(), b0 + beat, 0.0, 0.75 if beat in (0, 2) else 0.45)
        for beat in (1, 3):
            song.add(snare(200 + (bar + beat) % 3), b0 + beat, 0.1, 0.45)
        for k in range(8):
            song.add(hat(300 + k % 4), b0 + k * 0.5 + 0.0, 0.35, 0.12 if k % 2 else 0.2)
        if bar >= 4:
            for k, note in enumerate(riff[bar % 4].split()):
                song.add(pluck(freq(note), 0.3, 0.45), b0 + k * 0.5, -0.4, 0.16)
        for k, note in enumerate(lead[bar].split()):
            if note != "-":
                song.add(marimba(freq(note), 0.6), b0 + k * 0.5, 0.2, 0.38)
        song.add(pad_chord(chord_freqs(chord, 4), song.beat * 4), b0, 0.0, 0.18)
    return master(song.buf)


def write_mp3(path, stereo):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "tune.wav")
        write_wav(wav, stereo.reshape(-1), channels=2)
        subprocess.run(["lame", "--quiet", "--noreplaygain", "-b", "128", "-q", "2", "-m", "j", wav, path], check=True)


def write_music(res, name):
    stereo = menu_tune() if name == "backsound00" else game_tune()
    write_mp3(os.path.join(res, "sounds", name + ".mp3"), stereo)
    return "%.1f s" % (len(stereo) / SR)
