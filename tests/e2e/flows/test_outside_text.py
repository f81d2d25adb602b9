"""Text from outside the page (track names, file paths, native messages) shows as text: markup in
it is never interpreted, wherever the page puts it."""

import os

from harness import Dialogs
from pages import MainArea, Sidebar, Toasts
from trackfiles import write_gpx

HOSTILE = '<img src=x onerror="window.__pwned=1">'
INTERPRETED = "return [window.__pwned ?? null, document.querySelectorAll('img[src=\"x\"], [onerror]').length]"


def test_markup_in_names_paths_and_messages_stays_text(h):
    d = os.path.join(h.home, '<i>rides')
    os.mkdir(d)
    ride = write_gpx(os.path.join(d, '<img src=x onerror=window.__pwned=2>.gpx'), name=HOSTILE)
    broken = os.path.join(d, '<img src=x onerror=window.__pwned=3> broken.gpx')
    with open(broken, 'w') as f:
        f.write('<gpx><trk><name><img src=x onerror=window.__pwned=4></name><trkseg><trkpt lat="1"')
    h.start(onboarding={'completed': True})
    main, sidebar, toasts = MainArea(h), Sidebar(h), Toasts(h)
    main.wait_view('empty')
    toasts.record()
    h.dialogs.answer(Dialogs.open(ride, broken))
    h.click(main.import_button())

    sidebar.wait_tracks([HOSTILE])
    main.wait_view('track')
    assert main.title() == HOSTILE, main.title()
    failure = toasts.wait_seen(1)[0]
    assert failure[:2] == ['error', 'Failed to import file'], failure
    # The reader's message quotes the broken file's markup; it shows as written.
    assert '<img>' in failure[2], failure
    h.wait_until(lambda: sidebar.recent_names() == [HOSTILE], 'the import in the recent list')
    h.hover('[data-tour="map-area"]', 0.5, 0.5)
    h.screenshot('names')
    assert h.js(INTERPRETED) == [None, 0], h.js(INTERPRETED)
    assert h.invoke('list_files')[0]['name'] == HOSTILE
