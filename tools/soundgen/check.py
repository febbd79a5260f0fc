#!/usr/bin/env python3
"""Decodes the generated files and reports what a player would hear wrong:
levels (peak / RMS in dBFS), leading silence before the attack, whether a
clip ends on silence, decoded length against the manifest, and for loops the
seam: the step from the last sample back to the first compared with the
largest step inside the loop, and the same for start clip -> loop. Looped
key samples must also keep their level right round the seam, and the held
part of a sustained one-shot must not wander.

Usage: check.py [--assets DIR] [--wav DIR]   (--wav also writes each loop
twice back to back, and start+loop+loop, as WAV files to listen to;
looped key samples three times)
"""
import argparse
import json
import math
import os
import subprocess
import sys
from array import array

RATE = 48000


def decode(path):
    out = subprocess.run(["sox", "-D", path, "-t", "f32", "-"], check=True, capture_output=True).stdout
    info = subprocess.run(["soxi", "-c", path], check=True, capture_output=True, text=True).stdout
    ch = int(info.strip())
    a = array("f")
    a.frombytes(out)
    return [a[k::ch] for k in range(ch)]


def db(x):
    return 20 * math.log10(max(x, 1e-12))


def levels(chans):
    pk = max(max(abs(min(c)), abs(max(c))) for c in chans)
    total = sum(sum(x * x for x in c) for c in chans)
    rms = math.sqrt(total / (len(chans) * len(chans[0])))
    return db(pk), db(rms)


def lead(chans, absolute_db=-50.0):
    """Samples before the signal first passes absolute_db (dBFS)."""
    th = 10 ** (absolute_db / 20)
    for i in range(len(chans[0])):
        if any(abs(c[i]) > th for c in chans):
            return i
    return len(chans[0])


def steps(c):
    return [abs(c[i + 1] - c[i]) for i in range(len(c) - 1)]


def seam(first, second):
    """Step across a join, relative to the 99.9th percentile of steps near it."""
    worst = 0.0
    for a, b in zip(first, second):
        jump = abs(b[0] - a[-1])
        near = sorted(steps(a[-2400:]) + steps(b[:2400]))
        typical = near[int(len(near) * 0.999)] if near else 0.0
        worst = max(worst, jump / max(typical, 1e-9))
    return worst


def level_range(chans, start, end, window=RATE * 3 // 10, hop=RATE // 20):
    """Lowest and highest 300 ms level between start and end, in dB from their median."""
    lv = []
    for s in range(start, end - window + 1, hop):
        total = sum(x * x for c in chans for x in c[s:s + window])
        lv.append(db(math.sqrt(total / (window * len(chans)))))
    med = sorted(lv)[len(lv) // 2]
    return min(lv) - med, max(lv) - med


def write_wav(chans, path):
    inter = array("f", bytes(4 * len(chans) * len(chans[0])))
    for k, c in enumerate(chans):
        inter[k::len(chans)] = c
    subprocess.run(["sox", "-D", "-t", "f32", "-r", str(RATE), "-c", str(len(chans)), "-", "-b", "16", path],
                   input=inter.tobytes(), check=True)


def main():
    ap = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--assets", default=os.path.normpath(os.path.join(here, "..", "..", "assets")))
    ap.add_argument("--wav")
    args = ap.parse_args()
    with open(os.path.join(args.assets, "sound-manifest.json"), encoding="utf-8") as f:
        m = json.load(f)
    problems = []
    size = 0

    def report(kind, path, chans, expect=None, extra=""):
        nonlocal size
        pk, rms = levels(chans)
        ld = lead(chans)
        tail = max(abs(c[-1]) for c in chans)
        size += os.path.getsize(os.path.join(args.assets, path))
        line = f"{kind:7} {path:48} peak {pk:6.1f} rms {rms:6.1f} lead {ld:4d} end {db(tail):7.1f} len {len(chans[0]):8d} {extra}"
        print(line)
        if expect is not None and len(chans[0]) != expect:
            problems.append(f"{path}: decoded {len(chans[0])} samples, manifest says {expect}")
        if pk > -0.1:
            problems.append(f"{path}: peak {pk:.2f} dBFS clips")
        if ld > 48:
            problems.append(f"{path}: {ld} samples of silence before the sound")

    for s in m["instruments"]:
        for smp in s["samples"]:
            path = f"Sonavir/{s['folder']}/{smp['name']}.ogg"
            chans = decode(os.path.join(args.assets, path))
            if smp.get("loop"):
                s_loop = seam(chans, chans)
                lo, hi = level_range([c + c[:14400] for c in chans], 0, len(chans[0]))
                report("keyloop", path, chans, smp["samples"], f"seam {s_loop:5.2f} 300ms {lo:+5.1f}..{hi:+4.1f} dB")
                if s_loop > 1.0:
                    problems.append(f"{path}: loop seam steps {s_loop:.2f}x the largest nearby step")
                if lo < -6.0 or hi > 6.0:
                    problems.append(f"{path}: loop level wanders {lo:+.1f}..{hi:+.1f} dB")
                if args.wav:
                    write_wav([c + c + c for c in chans], os.path.join(args.wav, f"{s['folder']}_{smp['name']}_thrice.wav"))
                continue
            extra = ""
            if "sustainSeconds" in s:
                lo, hi = level_range(chans, RATE, int(s["sustainSeconds"] * RATE))
                extra = f"held {lo:+5.1f}..{hi:+4.1f} dB"
                if lo < -3.0 or hi > 3.0:
                    problems.append(f"{path}: held tone wanders {lo:+.1f}..{hi:+.1f} dB")
            report("key", path, chans, smp["samples"], extra)
            if max(abs(c[-1]) for c in chans) > 1e-3:
                problems.append(f"{path}: does not end on silence")
        report("demo", s["demo"], decode(os.path.join(args.assets, s["demo"])))
    for r in m["rhythms"]:
        loop = decode(os.path.join(args.assets, r["loop"]))
        start = decode(os.path.join(args.assets, r["start"]))
        s_loop, s_start = seam(loop, loop), seam(start, loop)
        report("rhythm", r["loop"], loop, r["loopSamples"], f"seam {s_loop:5.2f}")
        report("start", r["start"], start, r["startSamples"], f"into loop {s_start:5.2f}")
        for name, value in (("loop seam", s_loop), ("start->loop", s_start)):
            if value > 1.0:
                problems.append(f"{r['key']}: {name} steps {value:.2f}x the largest nearby step")
        if args.wav:
            write_wav([a + b for a, b in zip(loop, loop)], os.path.join(args.wav, f"{r['key']}_twice.wav"))
            write_wav([a + b + b for a, b in zip(start, loop)], os.path.join(args.wav, f"{r['key']}_start_loop.wav"))
    for c in m["chords"]:
        loop = decode(os.path.join(args.assets, c["clip"]))
        s_loop = seam(loop, loop)
        report("chord", c["clip"], loop, c["samples"], f"seam {s_loop:5.2f}")
        if s_loop > 1.0:
            problems.append(f"{c['key']}: loop seam steps {s_loop:.2f}x the largest nearby step")
        if args.wav:
            write_wav([a + a for a in loop], os.path.join(args.wav, f"{c['key']}_twice.wav"))
    for group in ("pads", "intros", "effects"):
        for p in m[group]:
            chans = decode(os.path.join(args.assets, p["clip"]))
            report(group[:-1], p["clip"], chans, p["samples"])
            if max(abs(c[-1]) for c in chans) > 1e-3:
                problems.append(f"{p['clip']}: does not end on silence")
    print(f"total size of the sound files: {size / 1e6:.2f} MB")
    for p in problems:
        print("PROBLEM:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
