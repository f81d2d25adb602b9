"""Every overlay over an open track lies above the map and takes the clicks within it: the settings
dialog, the help panel, the welcome dialog of a replayed walkthrough, the tour's popover and the
post-tour dialog; the export menu, the header's popover, a toolbar tooltip and a toast. Each is
checked where a click would land on it, at its corners and centre and over the map beneath it.
And in the smallest window, in German, each of them fits the window."""

import os

from harness import Dialogs, Keys
from pages import (ExportMenu, HelpPanel, OnboardingDialog, SettingsDialog, Sidebar, Toasts, Tour, TrackHeader,
                   TrackMap, TrackView, overlay_points)
from trackfiles import gpx_schema_errors, write_gpx

POINTS = 40


def open_ride(h, **start):
    ride = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Morning Ride', n=POINTS)
    h.start(**start)
    Sidebar(h).import_file(ride)
    TrackView(h).wait_painted(POINTS)
    TrackMap(h).wait_drawn()


def takes_the_clicks(h, css, over_map=True):
    """Waits until `css` stands still, then asserts that a click anywhere on it reaches it; with
    `over_map`, that it also lies over the map, so the check is one against the map."""
    points = h.wait_until(lambda: overlay_points(h, css), f'{css} to stand still')
    missed = [p for p in points if not p['inside']]
    assert not missed, f'clicks on {css} reach something else: {missed[:5]}'
    if over_map:
        assert any(p['over_map'] for p in points), f'{css} does not lie over the map: {points}'
    return points


def walk_the_tour(h, start, answer, check):
    """From the welcome dialog through the tour's first step, where the tour is closed, to the
    post-tour dialog, answered with `answer`; check(css) looks at each of the three on the way."""
    welcome = OnboardingDialog(h)
    welcome.wait_shown()
    check(welcome.root)
    welcome.choose(start)
    tour = Tour(h)
    tour.wait_step('1 / 6')
    check(tour.root)
    tour.close()
    post = OnboardingDialog(h)
    post.wait_shown()
    check(post.root)
    post.choose(answer)


def test_dialogs_the_help_panel_and_the_tour_lie_above_the_map(h):
    open_ride(h, onboarding={'completed': True})
    settings = SettingsDialog(h)
    settings.open()
    takes_the_clicks(h, settings.root)
    h.screenshot('settings-over-track')
    # A click on the dimmed map beside the card reaches the backdrop, which closes the dialog.
    on_card = 'const [x, y, card] = arguments; return !!document.elementFromPoint(x, y).closest(card);'
    beside = [p for p in takes_the_clicks(h, '[data-testid="settings-backdrop"]')
              if p['over_map'] and not h.js(on_card, p['x'], p['y'], settings.root)]
    assert beside, 'no point of the backdrop beside the card lies over the map'
    TrackMap(h).click_at(beside[0]['x'], beside[0]['y'])
    h.wait_gone('[data-testid="settings-backdrop"]')

    help_panel = HelpPanel(h)
    h.keys(Keys.F1)
    help_panel.wait_settled()
    takes_the_clicks(h, help_panel.root)
    help_panel.replay()

    # The first step shows the map itself, with the popover beside it.
    walk_the_tour(h, 'Start Tour', 'Start Fresh', lambda css: takes_the_clicks(h, css, over_map=css != Tour.root))
    Sidebar(h).wait_tracks(['Morning Ride'])


def test_menus_popovers_tooltips_and_toasts_lie_above_the_map(h):
    open_ride(h, onboarding={'completed': True})
    # The menu drops from the header onto the stats; it is checked wherever it lies.
    menu = ExportMenu(h)
    h.click(menu.within('button'))
    takes_the_clicks(h, '[data-slot="dropdown-menu-content"]', over_map=False)
    h.keys(Keys.ESCAPE)
    h.wait_gone('[data-slot="dropdown-menu-content"]')

    header = TrackHeader(h)
    header.open()
    takes_the_clicks(h, header.popover)
    header.close()

    h.hover('[data-tour-tool="crop"] button')
    takes_the_clicks(h, '[data-slot="tooltip-content"]')

    # The toasts come up in the corner over the charts.
    toasts = Toasts(h)
    toasts.record()
    out = os.path.join(h.home, 'ride-copy.gpx')
    menu.export('GPX (.gpx)', Dialogs.save(out))
    toasts.wait_settled('File exported successfully')
    takes_the_clicks(h, '[data-sonner-toast]', over_map=False)
    assert os.path.exists(out) and gpx_schema_errors(out) == ''


def fits(h, css):
    """Waits until `css` stands still, then asserts that its box lies within the window."""
    box = h.wait_until(lambda: h.js("""
        const o = [...document.querySelectorAll(arguments[0])].find((e) => e.getClientRects().length > 0);
        if (!o || o.getAnimations({ subtree: true }).some((a) => a.playState === 'running')) return null;
        const r = o.getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight];
    """, css), f'{css} to stand still')
    left, top, right, bottom, width, height = box
    assert left >= 0 and top >= 0 and right <= width and bottom <= height, f'{css} leaves the window: {box}'


def test_in_the_smallest_window_in_german_every_overlay_fits_it(h):
    h.start(settings={'language': 'de'})
    size = h.d.window_rect()
    h.d.window_rect({'width': 800, 'height': 600})
    h.wait_until(lambda: h.js('return [innerWidth, innerHeight]') == [800, 600], 'an 800x600 window')
    walk_the_tour(h, 'Tour starten', 'Demodaten behalten', lambda css: fits(h, css))
    TrackMap(h).wait_drawn()

    header = TrackHeader(h)
    header.open()
    fits(h, header.popover)
    h.screenshot('details-800x600')
    header.close()
    h.click(ExportMenu(h).within('button'))
    fits(h, '[data-slot="dropdown-menu-content"]')
    h.keys(Keys.ESCAPE)
    h.wait_gone('[data-slot="dropdown-menu-content"]')
    help_panel = HelpPanel(h)
    h.keys(Keys.F1)
    help_panel.wait_settled()
    fits(h, help_panel.root)
    h.keys(Keys.F1)
    help_panel.wait_closed()
    settings = SettingsDialog(h)
    settings.open('Einstellungen')
    fits(h, settings.root)
    settings.close('Schließen')
    h.d.window_rect({'width': size['width'], 'height': size['height']})
