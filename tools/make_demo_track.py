#!/usr/bin/env python3
"""Writes resources/demo-track.gpx: a short evening ride along a river valley, made up by this
project (no recorded data). Deterministic: running it again gives the same bytes."""

import math
import sys
from datetime import datetime, timedelta, timezone

START = datetime(2024, 6, 14, 17, 32, 5, tzinfo=timezone.utc)
LAT0, LON0 = 46.9480, 7.4474
POINTS = 240
STEP_SECONDS = 5


def fmt(value, digits):
    # Fixed decimals without locale: Python's format never uses the C locale's separators.
    return f"{value:.{digits}f}"


def main(path):
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<gpx version="1.1" creator="Kestrimondal demo generator" '
        'xmlns="http://www.topografix.com/GPX/1/1" '
        'xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v2" '
        'xmlns:pwr="http://www.garmin.com/xmlschemas/PowerExtension/v1">',
        '  <metadata><name>Aare Valley Evening Ride</name>'
        f'<time>{START.strftime("%Y-%m-%dT%H:%M:%SZ")}</time></metadata>',
        '  <trk>',
        '    <name>Aare Valley Evening Ride</name>',
        '    <type>cycling</type>',
        '    <trkseg>',
    ]
    lat, lon, heading = LAT0, LON0, 0.6
    for i in range(POINTS):
        t = START + timedelta(seconds=i * STEP_SECONDS)
        speed = 7.2 + 1.6 * math.sin(i / 17.0) + 0.4 * math.sin(i / 3.1)  # m/s
        heading += 0.035 * math.sin(i / 23.0)
        d = speed * STEP_SECONDS
        lat += d * math.cos(heading) / 111_320.0
        lon += d * math.sin(heading) / (111_320.0 * math.cos(math.radians(lat)))
        ele = 540.0 + 38.0 * math.sin(i / 41.0) + 6.0 * math.sin(i / 9.0)
        hr = int(118 + 22 * (1 - math.cos(i / 35.0)) + 4 * math.sin(i / 5.0))
        cad = int(78 + 9 * math.sin(i / 13.0))
        power = int(150 + 60 * math.sin(i / 19.0) + 25 * math.sin(i / 4.0))
        temp = 21.5 - i * 0.006
        lines.append(
            f'      <trkpt lat="{fmt(lat, 7)}" lon="{fmt(lon, 7)}"><ele>{fmt(ele, 1)}</ele>'
            f'<time>{t.strftime("%Y-%m-%dT%H:%M:%SZ")}</time><extensions><pwr:PowerInWatts>{power}</pwr:PowerInWatts>'
            f'<gpxtpx:TrackPointExtension><gpxtpx:atemp>{fmt(temp, 1)}</gpxtpx:atemp>'
            f'<gpxtpx:hr>{hr}</gpxtpx:hr><gpxtpx:cad>{cad}</gpxtpx:cad>'
            f'<gpxtpx:speed>{fmt(speed, 2)}</gpxtpx:speed></gpxtpx:TrackPointExtension></extensions></trkpt>')
    lines += ['    </trkseg>', '  </trk>', '</gpx>', '']
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'resources/demo-track.gpx')
