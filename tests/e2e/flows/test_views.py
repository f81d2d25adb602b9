"""A look at each main view in the real window: every view is reached as a user reaches it,
checked to be the one shown, and kept as a screenshot in BUILD_DIR/e2e-screenshots for a person
to look over."""

import os

from harness import Keys
from pages import (AppFrame, Charts, EditBar, HelpPanel, MainArea, MergeBar, OnboardingDialog, SettingsDialog,
                   Sidebar, Toolbar, TrackMap, TrackView)
from trackfiles import write_fit, write_gpx

POINTS = 40


def test_each_main_view_once(h):
    ride = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Morning Ride', n=POINTS)
    watch = write_fit(os.path.join(h.home, 'watch.fit'), n=POINTS)
    h.start(onboarding={'completed': True})
    AppFrame(h).wait_painted()
    main, sidebar = MainArea(h), Sidebar(h)
    main.wait_view('empty')
    assert h.by_text('Import GPX or FIT Files', main.within('button'))
    h.screenshot('empty')

    sidebar.import_file(ride, watch)
    sidebar.wait_tracks(['Morning Ride', 'watch'])
    sidebar.select(0)
    h.wait_until(lambda: sidebar.selected_name() == 'Morning Ride', 'the ride to be selected')
    view = TrackView(h)
    view.wait_painted(POINTS)
    TrackMap(h).wait_drawn()
    Charts(h).wait_painted()
    view.settle()
    assert main.title() == 'Morning Ride', main.title()
    h.screenshot('track')

    tools, bar = Toolbar(h), EditBar(h)
    tools.choose('trim-start')
    Charts(h).click_point('elevation', 10, POINTS)
    bar.wait_shown()
    assert bar.description() == 'Remove first 10 points', bar.summary()
    h.screenshot('tool')
    bar.cancel()
    h.wait_gone(bar.root)

    merge = MergeBar(h)
    tools.choose('merge')
    merge.wait_prompt()
    sidebar.select(1)
    assert merge.wait_previewed() in ('Overlay', 'Sequential')
    assert merge.names() == ['Morning Ride', 'watch'], merge.names()
    h.screenshot('merge-preview')
    merge.cancel()
    h.wait_until(lambda: tools.active() is None, 'the merge tool to close')

    settings = SettingsDialog(h)
    settings.open()
    assert settings.title() == 'Settings', settings.title()
    h.screenshot('settings')
    settings.close()

    help_panel = HelpPanel(h)
    h.keys(Keys.F1)
    help_panel.wait_shown()
    assert help_panel.title() == 'Help & Tools Guide', help_panel.title()
    h.screenshot('help')
    h.keys(Keys.F1)
    help_panel.wait_closed()
    # Looking around changed nothing: both tracks are open as imported.
    assert [f['point_count'] for f in h.invoke('list_files')] == [POINTS, POINTS]


def test_a_tour_step(h):
    h.start()
    OnboardingDialog(h).wait_shown()
    OnboardingDialog(h).choose('Start Tour')
    popover = '.driver-popover'
    h.wait(popover, timeout=30)
    h.wait_until(lambda: h.text(f'{popover} .driver-popover-title') == 'Your Track on the Map', 'the first step')
    assert h.exists('[data-tour="map-area"]')
    h.screenshot('tour-step')
