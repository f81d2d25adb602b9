#!/usr/bin/env python3
"""Deterministic FIT activity of the same ride gen_gpx.py writes, for benchmarks.

usage: gen_fit.py --points N [--seed S] [--spikes K] [--segments M] --out FILE

The points, spikes and segments are gen_gpx.py's for the same arguments (spike indices on
stderr), written as little-endian FIT 2.0: a file_id (activity), a timer start event, one record
message a point (time, position, altitude, heart rate, cadence, distance, speed, power,
temperature: 26 bytes), a timer stop and start between segments, then the closing timer stop, a
lap, a session and the activity message. Same arguments give the same bytes.
"""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_gpx import T0, track  # noqa: E402

FIT_EPOCH = 631065600  # 1989-12-31T00:00:00Z, where FIT's timestamps count from
SEMICIRCLES = 2 ** 31 / 180.0

# base types
ENUM, SINT8, UINT8, UINT16, SINT32, UINT32, UINT32Z = 0x00, 0x01, 0x02, 0x84, 0x85, 0x86, 0x8C
SIZE = {ENUM: 1, SINT8: 1, UINT8: 1, UINT16: 2, SINT32: 4, UINT32: 4, UINT32Z: 4}
CODE = {ENUM: 'B', SINT8: 'b', UINT8: 'B', UINT16: 'H', SINT32: 'i', UINT32: 'I', UINT32Z: 'I'}

# global message numbers
FILE_ID, LAP, SESSION, RECORD, EVENT, ACTIVITY = 0, 19, 18, 20, 21, 34

# (local type, global number, [(field number, base type)]) of every message written
MESSAGES = {
    'file_id': (0, FILE_ID, [(0, ENUM), (1, UINT16), (2, UINT16), (3, UINT32Z), (4, UINT32)]),
    'event': (1, EVENT, [(253, UINT32), (0, ENUM), (1, ENUM), (4, UINT8)]),
    'record': (2, RECORD, [(253, UINT32), (0, SINT32), (1, SINT32), (2, UINT16), (3, UINT8), (4, UINT8),
                           (5, UINT32), (6, UINT16), (7, UINT16), (13, SINT8)]),
    'lap': (3, LAP, [(253, UINT32), (2, UINT32), (7, UINT32), (8, UINT32), (9, UINT32), (0, ENUM), (1, ENUM)]),
    'session': (4, SESSION, [(253, UINT32), (2, UINT32), (7, UINT32), (8, UINT32), (9, UINT32), (5, ENUM),
                             (6, ENUM), (0, ENUM), (1, ENUM)]),
    'activity': (5, ACTIVITY, [(253, UINT32), (0, UINT32), (1, UINT16), (2, ENUM), (3, ENUM), (4, ENUM)]),
}
EVENT_TIMER, EVENT_LAP, EVENT_SESSION, EVENT_ACTIVITY = 0, 9, 8, 26
START, STOP_ALL, STOP = 0, 4, 1
CYCLING, ROAD = 2, 7


def crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
        table.append(c)
    return table


TABLE = crc_table()


def crc16(data, crc=0):
    table = TABLE
    for b in data:
        crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF]
    return crc


def definition(name):
    local, number, fields = MESSAGES[name]
    out = struct.pack('<BBBHB', 0x40 | local, 0, 0, number, len(fields))
    return out + b''.join(struct.pack('<BBB', f, SIZE[t], t) for f, t in fields)


def packer(name):
    local, _, fields = MESSAGES[name]
    s = struct.Struct('<B' + ''.join(CODE[t] for _, t in fields))
    return lambda *values: s.pack(local, *values)


def fit_time(t):
    return t - FIT_EPOCH


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--points', type=int, required=True)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--spikes', type=int, default=0)
    ap.add_argument('--segments', type=int, default=1)
    ap.add_argument('--out', required=True)
    a = ap.parse_args()
    spikes, pts = track(a.points, a.seed, a.spikes, a.segments)
    if spikes:
        print('spike indices:', ' '.join(map(str, spikes)), file=sys.stderr)

    event, record = packer('event'), packer('record')
    body = [definition(n) for n in MESSAGES]
    body.insert(1, packer('file_id')(4, 255, 1, 12345, fit_time(T0)))
    body.append(event(fit_time(T0), EVENT_TIMER, START, 0))
    distance, segment, t, first = 0.0, 0, T0, None
    chunk = []
    for seg, lat, lon, ele, t, atemp, hr, cad, speed, power in pts:
        if first is None:
            first = t
        if seg != segment:
            chunk.append(event(fit_time(t - 300), EVENT_TIMER, STOP_ALL, 0))
            chunk.append(event(fit_time(t), EVENT_TIMER, START, 0))
            segment = seg
        distance += speed
        chunk.append(record(fit_time(t), round(lat * SEMICIRCLES), round(lon * SEMICIRCLES),
                            max(0, min(65534, round((ele + 500) * 5))), hr, cad, round(distance * 100),
                            round(speed * 1000), power, max(-127, min(127, round(atemp)))))
        if len(chunk) >= 8192:
            body.append(b''.join(chunk))
            chunk.clear()
    body.append(b''.join(chunk))
    first = T0 if first is None else first
    elapsed = (t - first) * 1000
    end = fit_time(t)
    body.append(event(end, EVENT_TIMER, STOP_ALL, 0))
    body.append(packer('lap')(end, fit_time(first), elapsed, elapsed, round(distance * 100), EVENT_LAP, STOP))
    body.append(packer('session')(end, fit_time(first), elapsed, elapsed, round(distance * 100), CYCLING, ROAD,
                                  EVENT_SESSION, STOP))
    body.append(packer('activity')(end, elapsed, 1, 0, EVENT_ACTIVITY, STOP))
    data = b''.join(body)

    header = struct.pack('<BBHI4s', 14, 0x20, 2132, len(data), b'.FIT')
    header += struct.pack('<H', crc16(header))
    crc = crc16(data, crc16(header))
    with open(a.out, 'wb') as f:
        f.write(header)
        f.write(data)
        f.write(struct.pack('<H', crc))


if __name__ == '__main__':
    main()
