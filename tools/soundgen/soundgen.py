#!/usr/bin/env python3
"""Regenerates every sound under assets/ from the note lists in sources/.

Pipeline per file: note list -> MIDI (midi.py) -> FluidSynth with Debian's
FluidR3_GM sound font -> raw 32-bit float -> trim / fold / fade / level here
-> sox (16-bit WAV, no dither) -> oggenc with a fixed stream serial.
Nothing random is left in the chain, so a second run writes identical files.

Usage: soundgen.py [--assets DIR] [--only GROUP] [--sets A,B] [--jobs N]
GROUP is one of keys, rhythm, chord, pad, intro, fx, demo; --sets limits the
key samples to those set folders (with --only keys).
"""
import argparse
import concurrent.futures
import json
import math
import os
import random
import subprocess
import sys
import tempfile
import zlib
from array import array

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from midi import Song  # noqa: E402

RATE = 48000
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
SOURCES = os.path.join(HERE, "sources")
QUALITY = 4

NOTE_BASE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
DRUM_CHANNEL = 9


def load(name):
    with open(os.path.join(SOURCES, name), encoding="utf-8") as f:
        return json.load(f)


def parse_note(name):
    """'C#4' -> (61, 0); 'Ek4' -> (64, -50): koron is a quarter tone flat."""
    letter = name[0].upper()
    if letter not in NOTE_BASE:
        raise ValueError(f"bad note name {name!r}")
    i, semis, cents = 1, 0, 0
    while i < len(name) and name[i] in "#bk":
        if name[i] == "#":
            semis += 1
        elif name[i] == "b":
            semis -= 1
        else:
            cents -= 50
        i += 1
    octave = int(name[i:])
    return 12 * (octave + 1) + NOTE_BASE[letter] + semis, cents


# ---------------------------------------------------------------- scores


class Score:
    """Collects notes for one render; hands out MIDI channels per layer and
    per pitch offset so that detuned courses and koron notes get their own
    bent channel."""

    def __init__(self):
        self.song = Song()
        self.channels = {}
        self.free = [c for c in range(16) if c != DRUM_CHANNEL]
        self.drum_ready = False
        self.vibrato_channels = set()

    def channel(self, layer, cents):
        key = (json.dumps(layer, sort_keys=True), cents)
        if key in self.channels:
            return self.channels[key]
        if not self.free:
            raise ValueError("score needs more than 15 melodic channels")
        ch = self.free.pop(0)
        self.channels[key] = ch
        s = self.song
        s.program(0, ch, layer["program"], layer.get("bank", 0))
        s.cc(0, ch, 7, 100)
        s.cc(0, ch, 11, 127)
        s.cc(0, ch, 10, 64 + layer.get("pan", 0))
        s.cc(0, ch, 91, layer.get("reverb", 40))
        s.cc(0, ch, 93, layer.get("chorus", 0))
        s.cc(0, ch, 1, 0)
        s.bend(0, ch, cents)
        return ch

    def note(self, layers, t, key, cents, velocity, duration):
        for layer in layers:
            ch = self.channel(layer, layer.get("detune", 0) + cents)
            start = t + layer.get("delay", 0.0)
            self.song.note(start, ch, key, velocity * layer.get("velocity", 1.0), duration)
            vib = layer.get("vibrato")
            if vib:
                # the wheel rises after the attack, as a player's vibrato does
                self.song.cc(start, ch, 1, 0)
                steps = 8
                for k in range(1, steps + 1):
                    when = start + vib["delay"] + vib["rise"] * k / steps
                    if when < start + duration:
                        self.song.cc(when, ch, 1, vib["depth"] * k / steps)

    def drum(self, t, key, velocity):
        if not self.drum_ready:
            # the percussion channel takes no bank select: the kit is the program
            self.song._add(0, [0xC0 | DRUM_CHANNEL, load("rhythms.json").get("kit", 0)], 0)
            self.song.cc(0, DRUM_CHANNEL, 7, 100)
            self.song.cc(0, DRUM_CHANNEL, 91, 35)
            self.drum_ready = True
        self.song.note(t, DRUM_CHANNEL, key, velocity, 0.1)

    def controller_ramp(self, layers, t0, points, cc):
        for layer in layers:
            for ch_key, ch in self.channels.items():
                if ch_key[0] == json.dumps(layer, sort_keys=True):
                    for (a, va), (b, vb) in zip(points, points[1:]):
                        steps = max(1, int((b - a) * 20))
                        for k in range(steps + 1):
                            f = k / steps
                            self.song.cc(t0 + a + (b - a) * f, ch, cc, va + (vb - va) * f)

    def bend_ramp(self, layers, t0, points):
        for layer in layers:
            for ch_key, ch in self.channels.items():
                if ch_key[0] == json.dumps(layer, sort_keys=True):
                    base = ch_key[1]
                    for (a, va), (b, vb) in zip(points, points[1:]):
                        steps = max(1, int((b - a) * 60))
                        for k in range(steps + 1):
                            f = k / steps
                            self.song.bend(t0 + a + (b - a) * f, ch, base + va + (vb - va) * f)


def velocity_for(ch, level):
    return {"X": 118, "x": 96, "o": 62, "r": 78}[ch] * level


def add_grid(score, voices, grid, beat, steps_per_beat, t0, level=1.0, seed=0):
    """One string per bar; every bar of a voice must have the same length."""
    rng = random.Random(seed)
    step = beat / steps_per_beat
    for name, bars in grid.items():
        if name not in voices:
            raise ValueError(f"grid voice {name!r} has no drum notes")
        t = t0
        for bar in bars:
            cells = bar.replace(" ", "").replace("|", "")
            for i, c in enumerate(cells):
                if c == ".":
                    continue
                # a little velocity life; the seed keeps it the same every run
                human = 1.0 + rng.uniform(-0.06, 0.06)
                when = t + i * step
                hits = [when, when + step / 2] if c == "r" else [when]
                for h in hits:
                    for key, gain in voices[name]:
                        score.drum(h, key, velocity_for(c, level * gain * human))
            t += len(cells) * step


def grid_bar_steps(grid):
    lengths = {len(b.replace(" ", "").replace("|", "")) for bars in grid.values() for b in bars}
    if len(lengths) != 1:
        raise ValueError(f"grid bars differ in length: {sorted(lengths)}")
    return lengths.pop()


def parse_tokens(text):
    out = []
    for tok in text.replace("|", " ").split():
        name, _, beats = tok.partition(":")
        beats = float(beats or 1)
        accent = name.startswith("^")
        name = name.lstrip("^")
        trem = name.endswith("~")
        name = name.rstrip("~")
        notes = [] if name == "r" else [parse_note(n) for n in name.split("+")]
        out.append((notes, beats, trem, accent))
    return out


def add_melody(score, part, beat, t0):
    layers = part["layers"]
    if "sections" in part:
        text = " ".join(part["sections"][s] for s in part["form"])
    else:
        text = part["notes"]
    velocity = part.get("velocity", 100)
    legato = part.get("legato", 1.0)
    tremolo = part.get("tremolo", 0)
    t = t0 + part.get("startBeat", 0) * beat
    for notes, beats, trem, accent in parse_tokens(text):
        length = beats * beat
        v = velocity * (1.15 if accent else 1.0)
        for key, cents in notes:
            if trem and tremolo:
                # santur riz: alternating hands, the second a little softer
                n = max(1, int(round(beats * tremolo)))
                for k in range(n):
                    hand = 1.0 if k % 2 == 0 else 0.82
                    score.note(layers, t + k * length / n, key, cents, v * hand, length / n * 1.5)
            else:
                score.note(layers, t, key, cents, v, length * legato)
        t += length
    start = t0 + part.get("startBeat", 0) * beat
    if "expression" in part:
        score.controller_ramp(layers, start, part["expression"], 11)
    if "bend" in part:
        score.bend_ramp(layers, start, part["bend"])
    return t - t0


def add_chords(score, part, bars, beat, beats_per_bar, steps_per_beat, t0):
    layers = part["layers"]
    style = part["style"]
    velocity = part.get("velocity", 90)
    step = beat / steps_per_beat
    bar_len = beats_per_bar * beat
    for b, chord in enumerate(bars):
        notes = sorted(parse_note(n) for n in chord.split())
        tb = t0 + b * bar_len
        if style == "sustain":
            for key, cents in notes:
                score.note(layers, tb, key, cents, velocity, bar_len * 0.98)
            continue
        pattern = part["pattern"].replace(" ", "")
        hold = part.get("hold", 1) * step
        for i, c in enumerate(pattern):
            if c == ".":
                continue
            t = tb + i * step
            if style == "arp":
                key, cents = notes[int(c) % len(notes)]
                score.note(layers, t, key, cents, velocity, hold)
            elif style == "comp":
                v = velocity * (1.0 if c == "X" else 0.8)
                for key, cents in notes:
                    score.note(layers, t, key, cents, v, hold)
            elif style == "bass":
                root, cents = notes[0]
                key = {"R": root - 12, "5": root - 5, "O": root}[c]
                score.note(layers, t, key, cents, velocity, hold)
            else:
                raise ValueError(f"unknown chord style {style!r}")


def build_score(desc, rhythms, beat_bars=None):
    """Returns (score, musical length in seconds, sox parts)."""
    score = Score()
    bpm = desc["bpm"]
    beat = 60.0 / bpm
    bpb = desc.get("beatsPerBar", 4)
    spb = desc.get("stepsPerBeat", 4)
    length = 0.0
    sox_parts = []
    if beat_bars is not None:
        length = beat_bars * bpb * beat
    for part in desc.get("parts", []):
        kind = part.get("kind", "chords")
        t0 = part.get("startBar", 0) * bpb * beat
        if kind == "melody":
            length = max(length, t0 + add_melody(score, part, beat, t0))
        elif kind == "chords":
            add_chords(score, part, part.get("bars", desc.get("bars")), beat, bpb, desc.get("stepsPerBeat", 4), t0)
            length = max(length, t0 + len(part.get("bars", desc.get("bars"))) * bpb * beat)
        elif kind == "drums":
            p_spb = part.get("stepsPerBeat", spb)
            steps = grid_bar_steps(part["grid"])
            add_grid(score, part["voices"], part["grid"], beat, p_spb, t0, part.get("level", 1.0))
            nbars = max(len(v) for v in part["grid"].values())
            length = max(length, t0 + nbars * steps * beat / p_spb)
        elif kind == "drumsFrom":
            r = rhythms[part["rhythm"]]
            loop = r["loop"]
            nloop = max(len(v) for v in loop.values())
            grid = {v: [bars[i % len(bars)] for i in range(part["bars"])] for v, bars in loop.items()}
            if grid_bar_steps(grid) != bpb * spb:
                raise ValueError(f"rhythm {part['rhythm']} does not fit {bpb} beats of {spb} steps")
            add_grid(score, r["voices"], grid, beat, spb, t0, part.get("level", 1.0), seed=nloop)
            length = max(length, t0 + part["bars"] * bpb * beat)
        elif kind == "sox":
            sox_parts.append(part)
            length = max(length, part["seconds"])
        else:
            raise ValueError(f"unknown part kind {kind!r}")
    if "bars" in desc and isinstance(desc["bars"], int):
        length = desc["bars"] * bpb * beat
    return score, length, sox_parts


# ---------------------------------------------------------------- audio


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def render(score, seconds, tmp):
    """Stereo float frames as two arrays."""
    score.song.end(seconds)
    mid = os.path.join(tmp, "in.mid")
    raw = os.path.join(tmp, "out.raw")
    with open(mid, "wb") as f:
        f.write(score.song.bytes())
    run(["fluidsynth", "-n", "-i", "-q", "-r", str(RATE), "-g", "0.4", "-O", "float", "-T", "raw",
         "-F", raw, "-o", "synth.cpu-cores=1", "-o", "synth.reverb.active=1", "-o", "synth.chorus.active=1",
         "-o", "synth.reverb.room-size=0.55", "-o", "synth.reverb.damp=0.35", "-o", "synth.reverb.width=0.9",
         "-o", "synth.reverb.level=0.8", SOUNDFONT, mid])
    a = array("f")
    with open(raw, "rb") as f:
        a.frombytes(f.read())
    left, right = a[0::2], a[1::2]
    need = int(round(seconds * RATE))
    if len(left) < need:
        pad = array("f", bytes(4 * (need - len(left))))
        left.extend(pad)
        right.extend(pad)
    return left, right


def sox_synth(part, tmp):
    raw = os.path.join(tmp, "sox.raw")
    run(["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-t", "f32", raw] + part["synth"].split())
    a = array("f")
    with open(raw, "rb") as f:
        a.frombytes(f.read())
    return a


def mix_in(dst, src, gain=1.0):
    for i in range(min(len(dst), len(src))):
        dst[i] += src[i] * gain


def peak(chans):
    return max(max(abs(min(c)), abs(max(c))) for c in chans)


def rms(chans, start=0, end=None):
    total, n = 0.0, 0
    for c in chans:
        seg = c[start:end]
        total += sum(x * x for x in seg)
        n += len(seg)
    return math.sqrt(total / max(1, n))


def db(x):
    return 20 * math.log10(max(x, 1e-12))


def level_gain(chans, target_rms_db, peak_db, start=0, end=None):
    r = rms(chans, start, end)
    g = 10 ** (target_rms_db / 20) / max(r, 1e-9)
    p = peak(chans) * g
    if p > 10 ** (peak_db / 20):
        g *= 10 ** (peak_db / 20) / p
    return g


def loudest_window(chans, window=0.3, hop=0.05):
    """Largest short-term RMS: a plucked note is judged on its attack, a
    bowed or blown one on its sustain, the way an ear compares them."""
    n = len(chans[0])
    w, h = int(window * RATE), int(hop * RATE)
    best = 0.0
    for s in range(0, max(1, n - w + 1), h):
        best = max(best, rms(chans, s, s + w))
    return best


def loudness_gain(chans, target_db, peak_db):
    g = 10 ** (target_db / 20) / max(loudest_window(chans), 1e-9)
    p = peak(chans) * g
    if p > 10 ** (peak_db / 20):
        g *= 10 ** (peak_db / 20) / p
    return g


def scale(chans, g):
    for c in chans:
        for i in range(len(c)):
            c[i] *= g


def onset(chans, rel_db=-60.0, reference=None):
    threshold = (peak(chans) if reference is None else reference) * 10 ** (rel_db / 20)
    n = len(chans[0])
    for i in range(n):
        for c in chans:
            if abs(c[i]) > threshold:
                return i
    return 0


def fade_out(chans, seconds):
    n = len(chans[0])
    m = min(n, int(seconds * RATE))
    for k in range(m):
        # raised cosine: ends on exactly zero with no corner to click on
        g = 0.5 * (1 + math.cos(math.pi * (k + 1) / m))
        for c in chans:
            c[n - m + k] *= g


def fade_in(chans, samples):
    for k in range(min(samples, len(chans[0]))):
        g = 0.5 * (1 - math.cos(math.pi * k / samples))
        for c in chans:
            c[k] *= g


def fold(chans, length):
    """Keeps [0, length) and adds whatever rang past the end onto the start,
    so the loop equals the steady state of endless repetition."""
    out = []
    for c in chans:
        head = c[:length]
        for i in range(length, len(c)):
            head[i % length] += c[i]
        out.append(head)
    return out


def encode(chans, path, tmp):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    raw = os.path.join(tmp, "enc.raw")
    wav = os.path.join(tmp, "enc.wav")
    inter = array("f", bytes(4 * len(chans) * len(chans[0])))
    for k, c in enumerate(chans):
        inter[k::len(chans)] = c
    with open(raw, "wb") as f:
        inter.tofile(f)
    run(["sox", "-R", "-D", "-t", "f32", "-r", str(RATE), "-c", str(len(chans)), raw, "-b", "16", wav])
    rel = os.path.relpath(path, ASSETS)
    serial = zlib.crc32(rel.encode()) & 0x7FFFFFFF
    run(["oggenc", "-Q", "-q", str(QUALITY), "-s", str(serial), "-o", path, wav])


# ---------------------------------------------------------------- jobs

ASSETS = None


def period_autocorr(x, lo_hz, hi_hz):
    mn, mx = int(RATE / hi_hz), int(RATE / lo_hz) + 1
    n = len(x) - mx
    ac = [sum(x[i] * x[i + lag] for i in range(0, n, 2)) for lag in range(mn, mx)]
    k = max(range(len(ac)), key=lambda i: ac[i])
    d = 0.0
    if 0 < k < len(ac) - 1:
        a, b, c = ac[k - 1], ac[k], ac[k + 1]
        den = a - 2 * b + c
        d = 0.5 * (a - c) / den if den else 0.0
    return mn + k + d


def measure_cents(set_spec, root, velocity, tmp):
    """How far the sound font's own sample for this note sits from equal
    temperament, judged on the main layer alone, dry, below its second
    harmonic, averaged over the held part of the note."""
    layer = {k: v for k, v in set_spec["layers"][0].items() if k not in ("vibrato", "detune", "delay")}
    layer.update(reverb=0, chorus=0)
    score = Score()
    score.note([layer], 0.0, root, 0, velocity, 1.6)
    left, right = render(score, 1.8, tmp)
    ref = 440.0 * 2 ** ((root - 69) / 12)
    raw, low = os.path.join(tmp, "tune.raw"), os.path.join(tmp, "tune_lp.raw")
    with open(raw, "wb") as f:
        array("f", ((a + b) * 0.5 for a, b in zip(left, right))).tofile(f)
    run(["sox", "-D", "-t", "f32", "-r", str(RATE), "-c", "1", raw, "-t", "f32", low, "sinc", f"-{int(ref * 1.4)}"])
    x = array("f")
    with open(low, "rb") as f:
        x.frombytes(f.read())
    cents = []
    for at in (0.2, 0.45, 0.7, 0.95, 1.2):
        seg = x[int(at * RATE):int(at * RATE) + 6000]
        cents.append(1200 * math.log2(RATE / period_autocorr(seg, ref * 0.8, ref * 1.25) / ref))
    cents.sort()
    return cents[len(cents) // 2]


def envelope(x, hop, window):
    """RMS every hop samples, averaged over a centred window of that many hops."""
    blocks = [math.sqrt(sum(v * v for v in x[i:i + hop]) / max(1, len(x[i:i + hop]))) for i in range(0, len(x), hop)]
    half = window // 2
    out = []
    for i in range(len(blocks)):
        seg = blocks[max(0, i - half):i + half + 1]
        out.append(math.sqrt(sum(b * b for b in seg) / len(seg)))
    return out


def hold_steady(x, desc):
    """A held bowed or blown note keeps one level: the sound font's recordings
    swell and sag over seconds, which a player holding a key hears as the
    note wandering. The slow envelope is divided out after the attack; the
    vibrato and the breath, far faster than the window, stay."""
    hop = RATE // 100
    env = envelope(x, hop, int(desc["windowSeconds"] * 100))
    first = int(desc["fromSeconds"] * 100)
    held = sorted(env[first:])
    target = held[len(held) // 2]
    limit = 10 ** (desc["maxDb"] / 20)
    ramp = int(desc["rampSeconds"] * 100)
    gains = []
    for i, e in enumerate(env):
        g = min(limit, max(1 / limit, target / max(e, 1e-9)))
        # the attack is left as played; the correction comes in over the ramp
        w = min(1.0, max(0.0, (i - first) / ramp))
        gains.append(1.0 + (g - 1.0) * w)
    out = array("f", x)
    for i in range(len(out)):
        pos = i / hop - 0.5
        k = max(0, min(len(gains) - 2, int(pos)))
        f = min(1.0, max(0.0, pos - k))
        out[i] *= gains[k] * (1 - f) + gains[k + 1] * f
    return out


def correlation(x, a, b, n, stride=1):
    num = ea = eb = 0.0
    for i in range(0, n, stride):
        p, q = x[a + i], x[b + i]
        num += p * q
        ea += p * p
        eb += q * q
    return num / math.sqrt(max(ea * eb, 1e-30))


def best_loop_length(x, start, period, lo, hi, cross):
    """The whole number of note periods in [lo, hi] samples after which the
    tone comes back most like itself (musette beating and the recording's
    own slow motion included), refined to the sample."""
    coarse = []
    n = max(1, math.ceil(lo / period))
    while n * period <= hi:
        L = int(round(n * period))
        coarse.append((correlation(x, start, start + L, cross, 8), L, n))
        n += 1
    coarse.sort(reverse=True)
    best = (-2.0, 0, 0)
    for _, L0, n in coarse[:8]:
        for L in range(L0 - 3, L0 + 4):
            best = max(best, (correlation(x, start, start + L, cross, 1), L, n))
    return best


def crossfade_loop(x, start, L, cross):
    """[start, start + L) with the tone that follows it crossfaded in over its
    first samples, so the end flows back into the start as the render flowed
    on. Two moments of a living tone are only partly alike, and where their
    partials meet out of phase a plain crossfade dips; the gain is set per
    few milliseconds so the blend keeps the level the two parts have there."""
    block = RATE // 200
    gains = []
    for b0 in range(0, cross, block):
        lo, hi = max(0, b0 - 2 * block), min(cross, b0 + 3 * block)
        ea = eb = cab = 0.0
        for i in range(lo, hi):
            p, q = x[start + i], x[start + L + i]
            ea += p * p
            eb += q * q
            cab += p * q
        w = 0.5 * (1 - math.cos(math.pi * (b0 + block / 2) / cross))
        blended = w * w * ea + (1 - w) ** 2 * eb + 2 * w * (1 - w) * cab
        wanted = (w * math.sqrt(ea) + (1 - w) * math.sqrt(eb)) ** 2
        gains.append(min(4.0, math.sqrt(wanted / max(blended, 1e-20))))
    y = array("f", x[start:start + L])
    for i in range(cross):
        w = 0.5 * (1 - math.cos(math.pi * (i + 0.5) / cross))
        pos = i / block - 0.5
        k = max(0, min(len(gains) - 2, int(pos)))
        f = min(1.0, max(0.0, pos - k))
        g = gains[k] * (1 - f) + gains[k + 1] * f
        # the correction itself fades in and out with the blend, so the
        # crossfade's ends match the untouched tone on either side
        g = 1.0 + (g - 1.0) * math.sin(math.pi * (i + 0.5) / cross)
        y[i] = (w * x[start + i] + (1 - w) * x[start + L + i]) * g
    return y


def zero_crossing_turn(y):
    """Turns the periodic loop so it begins on a rising zero crossing: a
    looped note has no attack to hide behind, and starting at 0 keeps the
    press free of a click."""
    best, at = float("inf"), 0
    for i in range(len(y)):
        if y[i - 1] < 0.0 <= y[i]:
            v = abs(y[i]) + abs(y[i - 1])
            if v < best:
                best, at = v, i
    return y[at:] + y[:at], at


def job_key(set_spec, root, common):
    with tempfile.TemporaryDirectory() as tmp:
        # players fine-tune keys against this, so the base must be true
        tune = -max(-35.0, min(35.0, measure_cents(set_spec, root, common["velocity"], tmp)))
        loop = set_spec.get("loop")
        score = Score()
        if loop:
            steady = int(loop["steadyFromSeconds"] * RATE)
            cross = int(loop["crossfadeSeconds"] * RATE)
            hold = loop["steadyFromSeconds"] + 0.2 * loop["tries"] + loop["maxSeconds"] + loop["crossfadeSeconds"] + 0.5
        else:
            hold = set_spec["holdSeconds"]
        score.note(set_spec["layers"], 0.0, root, tune, common["velocity"], hold)
        left, right = render(score, (hold if loop else set_spec["lengthSeconds"]) + 1.0, tmp)
        mono = array("f", ((a + b) * 0.5 for a, b in zip(left, right)))
        extra = {}
        if loop:
            period = RATE / (440.0 * 2 ** ((root - 69) / 12))
            # a few places to cut from: the one whose tone comes back most alike
            rho, L, periods, at = max(
                best_loop_length(mono, steady + k * RATE // 5, period, int(loop["minSeconds"] * RATE),
                                 int(loop["maxSeconds"] * RATE), cross) + (steady + k * RATE // 5,)
                for k in range(loop["tries"]))
            looped, turn = zero_crossing_turn(crossfade_loop(mono, at, L, cross))
            chans, start, n = [looped], at + turn, L
            extra = {"loop": True, "periods": periods, "likeness": round(rho, 4), "cutAt": at}
        else:
            # cut into a soft (bowed, blown) attack rather than keep a quiet
            # lead-in: the key must answer at once
            start = max(0, onset([mono], -30.0, loudest_window([mono])) - 4)
            n = int(set_spec["lengthSeconds"] * RATE)
            chans = [mono[start:start + n]]
            if "steady" in set_spec:
                chans = [hold_steady(chans[0], set_spec["steady"])]
            fade_in(chans, 8)
            fade_out(chans, set_spec["fadeSeconds"])
        g = loudness_gain(chans, -18.0, -1.5)
        scale(chans, g)
        name = f"n{root}"
        encode(chans, os.path.join(ASSETS, "Sonavir", set_spec["folder"], name + ".ogg"), tmp)
        return dict({"group": "keys", "folder": set_spec["folder"], "name": name, "rootMidi": root,
                     "samples": n, "leadTrim": start, "gainDb": round(db(g), 2), "tuneCents": round(tune, 1)}, **extra)


def rhythm_score(r, section, bars):
    beat = 60.0 / r["bpm"]
    score = Score()
    grid = r[section]
    if grid_bar_steps(grid) != r["beatsPerBar"] * r["stepsPerBeat"]:
        raise ValueError(f"{r['key']} {section}: bar length does not match the meter")
    add_grid(score, r["voices"], grid, beat, r["stepsPerBeat"], 0.0, seed=zlib.crc32((r["key"] + section).encode()))
    return score, bars * r["beatsPerBar"] * beat


def loop_samples(bpm, beats):
    exact = beats * 60 * RATE / bpm
    if abs(exact - round(exact)) > 1e-9:
        raise ValueError(f"{beats} beats at {bpm} bpm is not a whole number of samples")
    return int(round(exact))


def job_rhythm(r):
    with tempfile.TemporaryDirectory() as tmp:
        loop_bars = max(len(v) for v in r["loop"].values())
        L = loop_samples(r["bpm"], loop_bars * r["beatsPerBar"])
        B = loop_samples(r["bpm"], r["beatsPerBar"])
        score, secs = rhythm_score(r, "loop", loop_bars)
        loop = fold(list(render(score, secs + 3.0, tmp)), L)
        score, secs = rhythm_score(r, "start", 1)
        rendered = list(render(score, secs + 0.5, tmp))
        # the synth answers a note a few milliseconds late; both clips drop
        # that delay so beat one sits on the first sample (the loop is
        # periodic, so turning it round keeps it seamless)
        delay = max(0, onset(rendered, -50.0) - 2)
        loop = [c[delay:] + c[:delay] for c in loop]
        start = [c[delay:delay + B] for c in rendered]
        # the start clip's last milliseconds become the loop's last ones, so
        # the switch to the loop joins like the loop's own seam
        x = int(0.008 * RATE)
        for s_c, l_c in zip(start, loop):
            for k in range(x):
                w = 0.5 * (1 - math.cos(math.pi * (k + 1) / x))
                s_c[B - x + k] = s_c[B - x + k] * (1 - w) + l_c[L - x + k] * w
        g = level_gain(loop, -17.0, -1.0)
        scale(loop, g)
        scale(start, g)
        base = os.path.join(ASSETS, "clips", "rhythm", r["key"])
        encode(loop, base + "_loop.ogg", tmp)
        encode(start, base + "_start.ogg", tmp)
        return {"group": "rhythm", "key": r["key"], "name": r["name"], "meter": r["meter"],
                "start": f"clips/rhythm/{r['key']}_start.ogg", "startSamples": B,
                "loop": f"clips/rhythm/{r['key']}_loop.ogg", "loopSamples": L,
                "bpm": r["bpm"], "beatsPerBar": r["beatsPerBar"], "barsInLoop": loop_bars,
                "delaySamples": delay, "gainDb": round(db(g), 2)}


def job_chord(c, rhythms):
    with tempfile.TemporaryDirectory() as tmp:
        nbars = len(c["bars"])
        L = loop_samples(c["bpm"], nbars * c["beatsPerBar"])
        desc = dict(c)
        desc["parts"] = [dict(p, kind="chords") for p in c["parts"]]
        score, secs, _ = build_score(desc, rhythms)
        loop = fold(list(render(score, secs + 4.0, tmp)), L)
        g = level_gain(loop, -19.0, -1.0)
        scale(loop, g)
        path = f"clips/chord/{c['key']}.ogg"
        encode(loop, os.path.join(ASSETS, path), tmp)
        return {"group": "chord", "key": c["key"], "name": c["name"], "clip": path, "samples": L,
                "bpm": c["bpm"], "beatsPerBar": c["beatsPerBar"], "bars": nbars, "gainDb": round(db(g), 2)}


def oneshot(desc, rhythms, path, target_rms, tmp, group):
    score, secs, sox_parts = build_score(desc, rhythms)
    total = secs + desc.get("tailSeconds", 1.0)
    chans = list(render(score, total + 1.0, tmp)) if score.song.events else \
        [array("f", bytes(4 * int((total + 1.0) * RATE))) for _ in range(2)]
    for part in sox_parts:
        s = sox_synth(part, tmp)
        for c in chans:
            mix_in(c, s)
    start = max(0, onset(chans, -40.0) - 4)
    n = int(round(total * RATE))
    chans = [c[start:start + n] for c in chans]
    fade_in(chans, 8)
    fade_out(chans, desc.get("fadeSeconds", 0.5))
    g = loudness_gain(chans, desc.get("levelDb", target_rms), -1.0)
    scale(chans, g)
    encode(chans, os.path.join(ASSETS, path), tmp)
    return {"group": group, "key": desc["key"], "clip": path, "samples": n, "leadTrim": start,
            "gainDb": round(db(g), 2)}


def job_pad(p, rhythms):
    with tempfile.TemporaryDirectory() as tmp:
        out = oneshot(p, rhythms, f"clips/pad/{p['key']}.ogg", -15.0, tmp, "pad")
        out["name"] = p["name"]
        return out


def job_intro(s, rhythms):
    with tempfile.TemporaryDirectory() as tmp:
        out = oneshot(s, rhythms, f"clips/intro/{s['key']}.ogg", -15.0, tmp, "intro")
        out["name"] = s["name"]
        return out


def job_fx(s, rhythms):
    with tempfile.TemporaryDirectory() as tmp:
        out = oneshot(s, rhythms, f"clips/fx/{s['key']}.ogg", -15.0, tmp, "fx")
        out["usedAs"] = s["usedAs"]
        return out


def job_demo(set_spec, demo, rhythms):
    desc = {"key": set_spec["folder"], "bpm": demo["bpm"], "tailSeconds": 0.3, "fadeSeconds": 1.2,
            "parts": [{"kind": "melody", "notes": demo["notes"] + " " + "+".join(demo["final"]) + f":{demo['finalBeats']}",
                       "legato": 0.95, "velocity": 100, "layers": set_spec["layers"]}]}
    with tempfile.TemporaryDirectory() as tmp:
        out = oneshot(desc, rhythms, f"clips/demo/{set_spec['folder']}.ogg", -16.0, tmp, "demo")
        out["name"] = set_spec["displayName"]
        return out


# ---------------------------------------------------------------- main


def check_persian(text):
    # our own texts use Keheh and Farsi Yeh, never the Arabic letters
    bad = [c for c in text if c in "\u0643\u064a\u0649"]
    if bad:
        raise ValueError(f"{text!r} uses Arabic Kaf/Yeh instead of Keheh/Farsi Yeh")


def main():
    global ASSETS
    ap = argparse.ArgumentParser()
    ap.add_argument("--assets", default=os.path.normpath(os.path.join(HERE, "..", "..", "assets")))
    ap.add_argument("--only", choices=["keys", "rhythm", "chord", "pad", "intro", "fx", "demo"])
    ap.add_argument("--sets", help="comma-separated set folders for --only keys")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = ap.parse_args()
    ASSETS = os.path.abspath(args.assets)

    inst = load("instruments.json")
    rh = load("rhythms.json")
    rhythms = {r["key"]: r for r in rh["rhythms"]}
    chords = load("chords.json")["chords"]
    pads = load("pads.json")["pads"]
    intros = load("intros.json")["intros"]
    effects = load("fx.json")["effects"]
    for item in inst["sets"] + rh["rhythms"] + chords + pads + intros:
        check_persian(item.get("displayName", item.get("name", "")))

    roots = list(range(inst["rootLow"], inst["rootHigh"] + 1, inst["rootStep"]))
    tasks = []
    want = lambda g: args.only in (None, g)  # noqa: E731
    if want("keys"):
        chosen = args.sets.split(",") if args.sets else [s["folder"] for s in inst["sets"]]
        unknown = set(chosen) - {s["folder"] for s in inst["sets"]}
        if unknown:
            ap.error(f"unknown sets: {sorted(unknown)}")
        tasks += [(job_key, (s, r, inst)) for s in inst["sets"] if s["folder"] in chosen for r in roots]
    if want("rhythm"):
        tasks += [(job_rhythm, (r,)) for r in rh["rhythms"]]
    if want("chord"):
        tasks += [(job_chord, (c, rhythms)) for c in chords]
    if want("pad"):
        tasks += [(job_pad, (p, rhythms)) for p in pads]
    if want("intro"):
        tasks += [(job_intro, (s, rhythms)) for s in intros]
    if want("fx"):
        tasks += [(job_fx, (s, rhythms)) for s in effects]
    if want("demo"):
        tasks += [(job_demo, (s, inst["demo"], rhythms)) for s in inst["sets"]]

    results = []
    with concurrent.futures.ProcessPoolExecutor(args.jobs, initializer=_init, initargs=(ASSETS,)) as pool:
        futures = [pool.submit(fn, *a) for fn, a in tasks]
        for f in futures:
            results.append(f.result())

    if args.only is None:
        write_manifest(results, inst, roots)
        write_licenses(inst, rh, chords, pads, intros, effects)
    for r in results:
        print(json.dumps(r, ensure_ascii=False))


def _init(assets):
    global ASSETS
    ASSETS = assets


def write_manifest(results, inst, roots):
    by = lambda g: [r for r in results if r["group"] == g]  # noqa: E731
    sets = []
    for s in inst["sets"]:
        looped = "loop" in s
        samples = [dict({"name": r["name"], "rootMidi": r["rootMidi"], "samples": r["samples"], "loop": looped},
                        **({"periods": r["periods"]} if looped else {}))
                   for r in by("keys") if r["folder"] == s["folder"]]
        entry = {"folder": s["folder"], "displayName": s["displayName"], "character": s["character"],
                 "isLoop": looped, "suggestedEffect": s["suggestedEffect"],
                 "demo": f"clips/demo/{s['folder']}.ogg", "samples": samples}
        if "steady" in s:
            entry["sustainSeconds"] = round(s["lengthSeconds"] - s["fadeSeconds"], 4)
        sets.append(entry)
    def clean(r):
        out = {k: v for k, v in r.items() if k not in ("group", "gainDb", "leadTrim", "delaySamples", "tuneCents")}
        for k, name in (("samples", "seconds"), ("loopSamples", "loopSeconds"), ("startSamples", "startSeconds")):
            if k in out:
                out[name] = round(out[k] / RATE, 4)
        return out

    keys = []
    for key_id in range(1, 62):
        midi = 35 + key_id
        # nearest root, the lower one on a tie
        root = min(roots, key=lambda r: (abs(midi - r), r))
        keys.append({"keyId": key_id, "midi": midi, "midiNumber": midi - 41, "sample": f"n{root}",
                     "rootMidi": root, "rate": round(2 ** ((midi - root) / 12), 6)})
    manifest = {
        "about": "Generated by tools/soundgen/soundgen.py; paths are relative to assets/. Key id k "
                 "(1..61) sounds MIDI 35 + k; every key plays the sample whose rootMidi is nearest "
                 "(ties to the lower root) at rate 2^((midi - rootMidi) / 12). Lengths are in "
                 "samples at 48000 Hz; key samples are mono, every other clip stereo. A set with "
                 "isLoop has whole-file loops (each sample loop: true, a whole number of note "
                 "periods, starting on a zero crossing, no fade): its profile must play them with "
                 "isLoop and end the note by a release fade. Other key samples are one-shots that "
                 "fade to silence; sustainSeconds, where given, is how long the held tone stays "
                 "at one level before its closing fade.",
        "sampleRate": RATE,
        "keyRange": {"firstMidi": 36, "lastMidi": 96, "rootStep": inst["rootStep"],
                     "roots": roots, "keys": keys},
        "instruments": sets,
        "rhythms": [clean(r) for r in by("rhythm")],
        "chords": [clean(r) for r in by("chord")],
        "pads": [clean(r) for r in by("pad")],
        "intros": [clean(r) for r in by("intro")],
        "effects": [clean(r) for r in by("fx")],
    }
    with open(os.path.join(ASSETS, "sound-manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)
        f.write("\n")


def programs(layers):
    return ", ".join(str(l["program"]) for l in layers)


def write_licenses(inst, rh, chords, pads, intros, effects):
    lines = [
        "# Licences of the sounds",
        "",
        "Every sound under `Sonavir/` and `clips/` is generated by `tools/soundgen/soundgen.py` "
        "from the note lists in `tools/soundgen/sources/`, rendered with FluidSynth from the "
        "General MIDI sound font FluidR3_GM of Debian's package `fluid-soundfont-gm`, except "
        "`clips/fx/error.ogg`, which is synthesised by SoX alone.",
        "",
        "## The sound font",
        "",
        "FluidR3_GM, Copyright (c) 2000-2002, 2008 Frank Wen, Copyright (c) 2008 Toby Smithe. "
        "Debian's copyright file for `fluid-soundfont-gm` states: \"I hereby release Fluid under "
        "the MIT license, as described in COPYING.\" The MIT licence, as quoted there:",
        "",
        "> Permission is hereby granted, free of charge, to any person obtaining a copy of this "
        "software and associated documentation files (the \"Software\"), to deal in the Software "
        "without restriction, including without limitation the rights to use, copy, modify, merge, "
        "publish, distribute, sublicense, and/or sell copies of the Software, and to permit persons "
        "to whom the Software is furnished to do so, subject to the following conditions:",
        ">",
        "> The above copyright notice and this permission notice shall be included in all copies or "
        "substantial portions of the Software.",
        ">",
        "> THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, "
        "INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR "
        "PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE "
        "FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR "
        "OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER "
        "DEALINGS IN THE SOFTWARE.",
        "",
        "## Our generated files",
        "",
        "The note lists, the generator and the rendered files are the Navaz project's own work, "
        "released under the same MIT terms as the sound font they are rendered from (keep the "
        "notice above with them).",
        "",
        "## Source of every file",
        "",
        "General MIDI program numbers count from 0; drum notes are on the General MIDI percussion "
        "channel (standard kit).",
        "",
        "| Files | Source |",
        "|---|---|",
    ]
    for s in inst["sets"]:
        lines.append(f"| `Sonavir/{s['folder']}/n*.ogg`, `clips/demo/{s['folder']}.ogg` | "
                     f"FluidR3_GM programs {programs(s['layers'])}: {s['character']} |")
    for r in rh["rhythms"]:
        notes = sorted({k for v in r["voices"].values() for k, _ in v})
        lines.append(f"| `clips/rhythm/{r['key']}_start.ogg`, `clips/rhythm/{r['key']}_loop.ogg` | "
                     f"FluidR3_GM standard drum kit, notes {', '.join(map(str, notes))} |")
    for c in chords:
        progs = sorted({l["program"] for p in c["parts"] for l in p["layers"]})
        lines.append(f"| `clips/chord/{c['key']}.ogg` | FluidR3_GM programs {', '.join(map(str, progs))} |")
    for group, items in (("pad", pads), ("intro", intros), ("fx", effects)):
        for p in items:
            progs = sorted({l["program"] for q in p["parts"] for l in q.get("layers", [])})
            drums = any(q.get("kind") in ("drums", "drumsFrom") for q in p["parts"])
            sox = any(q.get("kind") == "sox" for q in p["parts"])
            src = []
            if progs:
                src.append("FluidR3_GM programs " + ", ".join(map(str, progs)))
            if drums:
                src.append("FluidR3_GM standard drum kit")
            if sox:
                src.append("SoX synthesis")
            lines.append(f"| `clips/{group}/{p['key']}.ogg` | {'; '.join(src)} |")
    # other kinds of assets may keep their own sections in the same file
    begin, end = "<!-- sounds:begin -->", "<!-- sounds:end -->"
    block = begin + "\n" + "\n".join(lines) + "\n" + end
    path = os.path.join(ASSETS, "LICENSES.md")
    old = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
    if begin in old and end in old:
        text = old[:old.index(begin)] + block + old[old.index(end) + len(end):]
    else:
        text = block + "\n" + old
    with open(path, "w", encoding="utf-8") as f:
        f.write(text if text.endswith("\n") else text + "\n")


if __name__ == "__main__":
    main()
