"""Minimal Standard MIDI File writer (format 1 is not needed: one track, all channels)."""
import struct

TICKS_PER_BEAT = 960


def _varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


class Song:
    """Events are placed in seconds; the file runs at a fixed 60 bpm so that
    one beat is exactly one second and tick = seconds * TICKS_PER_BEAT."""

    def __init__(self):
        self.events = []  # (tick, order, bytes)
        self._order = 0

    def _tick(self, seconds):
        return int(round(seconds * TICKS_PER_BEAT))

    def _add(self, seconds, data, priority=1):
        # priority keeps set-up messages ahead of notes and note-offs ahead of
        # note-ons at the same tick, so a repeated note is not cut by its own off
        self.events.append((self._tick(seconds), priority, self._order, bytes(data)))
        self._order += 1

    def program(self, t, ch, program, bank=0):
        self._add(t, [0xB0 | ch, 0, bank >> 7 & 0x7F], 0)
        self._add(t, [0xB0 | ch, 32, bank & 0x7F], 0)
        self._add(t, [0xC0 | ch, program & 0x7F], 0)

    def cc(self, t, ch, number, value):
        self._add(t, [0xB0 | ch, number, max(0, min(127, int(round(value))))], 0)

    def bend(self, t, ch, cents, range_cents=200):
        value = 8192 + int(round(cents / range_cents * 8192))
        value = max(0, min(16383, value))
        self._add(t, [0xE0 | ch, value & 0x7F, value >> 7], 0)

    def note(self, t, ch, key, velocity, duration):
        velocity = max(1, min(127, int(round(velocity))))
        self._add(t, [0x90 | ch, key, velocity], 2)
        self._add(t + duration, [0x80 | ch, key, 0], 1)

    def end(self, t):
        self.end_time = t

    def bytes(self):
        track = bytearray()
        # tempo 60 bpm: 1 000 000 microseconds per beat
        track += b"\x00\xFF\x51\x03" + (1000000).to_bytes(3, "big")
        last = 0
        for tick, _, _, data in sorted(self.events):
            track += _varlen(tick - last) + data
            last = tick
        end_tick = max(last, self._tick(getattr(self, "end_time", 0)))
        # a harmless controller at the end keeps the player running to end_tick
        track += _varlen(end_tick - last) + b"\xB0\x6E\x00"
        track += b"\x00\xFF\x2F\x00"
        header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT)
        return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)
