"""Small GPX and FIT files written by the flows themselves: a short ride along a meridian with
every channel, so what the page shows can be checked against what was written."""

import math
import os
import struct
import subprocess
import time

FIT_EPOCH = 631065600
START = 1717228800  # 2024-06-01T08:00:00Z
INVALID_POSITION = 0x7FFFFFFF


def ride(n, lat0=46.5, lon0=7.5, step=0.0005, climb=2.0, t0=START):
    """n points (lat, lon, elevation, unix time): a climb then a descent, one point a second from t0."""
    pts = []
    for i in range(n):
        up = i if i < n // 2 else n - i
        pts.append((lat0 + i * step, lon0 + math.sin(i / 7) * step, 500 + up * climb, t0 + i))
    return pts


def write_gpx(path, name='Morning Ride', n=30, activity=None, desc=None, time_of_file=None, timed=True,
              every_channel=False, **kw):
    """A GPX ride; activity and desc fill the track's type and description, time_of_file (unix
    time) the file's own time in its metadata; with timed False its points carry no time. Its
    points hold elevation and heart rate, with every_channel also power, cadence, speed and
    temperature."""
    rows = []
    for i, (la, lo, el, t) in enumerate(ride(n, **kw)):
        stamp = f'<time>{_iso(t)}</time>' if timed else ''
        more = (f'<gpxtpx:atemp>{18 + i % 4}</gpxtpx:atemp>' if every_channel else '',
                f'<gpxtpx:cad>{80 + i % 9}</gpxtpx:cad><gpxtpx:speed>{6 + i % 5}.25</gpxtpx:speed>'
                if every_channel else '',
                f'<power>{200 + i % 50}</power>' if every_channel else '')
        rows.append(f'<trkpt lat="{la:.7f}" lon="{lo:.7f}"><ele>{el:.1f}</ele>{stamp}'
                    f'<extensions><gpxtpx:TrackPointExtension>{more[0]}<gpxtpx:hr>{120 + int(el) % 30}</gpxtpx:hr>'
                    f'{more[1]}</gpxtpx:TrackPointExtension>{more[2]}</extensions></trkpt>')
    title = f'<name>{_xml(name)}</name>' if name is not None else ''
    title += f'<type>{_xml(activity)}</type>' if activity is not None else ''
    title += f'<desc>{_xml(desc)}</desc>' if desc is not None else ''
    head = f'<metadata><time>{_iso(time_of_file)}</time></metadata>' if time_of_file is not None else ''
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<gpx version="1.1" creator="flows" xmlns="http://www.topografix.com/GPX/1/1" '
            'xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1">'
            f'{head}<trk>{title}<trkseg>' + ''.join(rows) + '</trkseg></trk></gpx>\n')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    return path


def _crc16(data, crc=0):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def _definition(local, glob, fields):
    head = bytes([0x40 | local, 0, 0]) + struct.pack('<HB', glob, len(fields))
    return head + b''.join(bytes([num, struct.calcsize(code), base]) for num, code, base in fields)


def write_fit(path, n=30, skipped=0, **kw):
    """An activity whose first `skipped` records carry no valid position (the reader skips them)."""
    u8, u16, u32, s32, enum = 0x02, 0x84, 0x86, 0x85, 0x00
    file_id = [(0, 'B', enum), (1, 'H', u16), (2, 'H', u16), (4, 'I', u32)]
    record = [(253, 'I', u32), (0, 'i', s32), (1, 'i', s32), (78, 'I', u32), (3, 'B', u8), (7, 'H', u16)]
    pts = ride(n, **kw)
    body = [_definition(0, 0, file_id),
            struct.pack('<B' + ''.join(f[1] for f in file_id), 0, 4, 255, 0, pts[0][3] - FIT_EPOCH),
            _definition(1, 20, record)]
    pack = struct.Struct('<B' + ''.join(f[1] for f in record)).pack
    for i in range(skipped):
        body.append(pack(1, pts[0][3] - FIT_EPOCH - skipped + i, INVALID_POSITION, INVALID_POSITION, 0xFFFFFFFF, 0xFF, 0xFFFF))
    for la, lo, el, t in pts:
        body.append(pack(1, t - FIT_EPOCH, _semi(la), _semi(lo), round((el + 500) * 5), 130, 200))
    data = b''.join(body)
    head = struct.pack('<BBHI4s', 14, 0x20, 2100, len(data), b'.FIT')
    head += struct.pack('<H', _crc16(head))
    with open(path, 'wb') as f:
        f.write(head + data + struct.pack('<H', _crc16(data, _crc16(head))))
    return path


def _semi(deg):
    return round(deg * 2 ** 31 / 180)


def _iso(t):
    return time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime(t))


def _xml(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


SCHEMAS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'fixtures', 'schemas')


def gpx_schema_errors(path):
    """What xmllint finds wrong with the GPX file at path against the schemas a written file names
    (tests/fixtures/schemas); '' when it is valid."""
    run = subprocess.run(['xmllint', '--noout', '--nonet', '--schema',
                          os.path.join(SCHEMAS, 'written-gpx.xsd'), path],
                         capture_output=True, text=True)
    return '' if run.returncode == 0 else (run.stderr or run.stdout or 'xmllint failed')


def write_points_gpx(path, points, name='Ride', desc=None):
    """A GPX of one segment of (lat, lon, elevation, unix time or None) points, with an optional
    track description."""
    rows = []
    for la, lo, el, t in points:
        stamp = f'<time>{_iso(t)}</time>' if t is not None else ''
        rows.append(f'<trkpt lat="{la:.7f}" lon="{lo:.7f}"><ele>{el:.1f}</ele>{stamp}</trkpt>')
    head = f'<name>{_xml(name)}</name>' + (f'<desc>{_xml(desc)}</desc>' if desc is not None else '')
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<gpx version="1.1" creator="flows" xmlns="http://www.topografix.com/GPX/1/1">'
            f'<trk>{head}<trkseg>' + ''.join(rows) + '</trkseg></trk></gpx>\n')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    return path
