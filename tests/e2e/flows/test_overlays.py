"""Every overlay over an open track lies above the map and takes the clicks within it: the settings
dialog, the help panel, the welcome dialog of a replayed walkthrough, the tour's popover and the
post-tour dialog; the export menu, the header's popover, a toolbar tooltip and a toast. Each is
checked where a click would land on it, at its corners and centre and over the map beneath it."""

import os

from harness import Dialogs, Keys
from pages import (ExportMenu, HelpPanel, OnboardingDialog, SettingsDialog, Sidebar, Toasts, Tour, TrackHeader,
                   TrackMap, TrackView, overlay_points)
from trackfiles import write_gpx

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

    welcome = OnboardingDialog(h)
    welcome.wait_shown()
    takes_the_clicks(h, welcome.root)
    welcome.choose('Start Tour')
    tour = Tour(h)
    tour.wait_step('1 / 6')
    # The first step shows the map itself, with the popover beside it.
    takes_the_clicks(h, tour.root, over_map=False)
    tour.close()
    post = OnboardingDialog(h)
    post.wait_shown()
    assert post.title() == 'Tour Complete!'
    takes_the_clicks(h, post.root)
    post.choose('Start Fresh')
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
    assert os.path.exists(out)
