"""The modal views by keyboard alone, real keys in the real window: the settings dialog and the help
panel keep the focus inside while open and give it back to the control that opened them; the
analytics box keeps it across its own save; the details' name row takes it back after a rename;
the Undo button keeps it while the track is drawn again, so that Enter undoes edit after edit;
and in the guided tour Enter moves on, step by step, past the tool the user is asked to pick; back
on that step with the tool still picked, picking it again moves on too."""

import os

from harness import Keys
from pages import (AppFrame, Charts, EditBar, HelpPanel, OnboardingDialog, SettingsDialog, Sidebar, SpikePanel, Toolbar,
                   Tour, TrackHeader, TrackView)
from trackfiles import write_gpx

ACTIVE = """
    const e = document.activeElement;
    if (!e || e === document.body) return null;
    return { id: e.id, testid: e.getAttribute('data-testid'), text: (e.innerText || '').trim(),
             inside: arguments[0] ? !!e.closest(arguments[0]) : null };
"""


def active(h, within=None):
    """What has the focus: {id, testid, text, inside: whether it lies within `within`}, or None
    for the page's body."""
    return h.js(ACTIVE, within)


def focus_sidebar_button(h, label):
    """Puts the focus on a sidebar button, as Tab would after a few presses."""
    button = h.by_text(label, Sidebar.root + ' button')
    h.js('arguments[0].focus()', button)
    assert active(h)['text'] == label, active(h)


def tab_around(h, within, presses=12):
    """Tab, then Shift+Tab, `presses` times each; every focus on the way, as (key, active)."""
    seen = []
    for key in [Keys.TAB] * presses + [(Keys.SHIFT, Keys.TAB)] * presses:
        h.keys(key)
        seen.append(('shift+tab' if isinstance(key, tuple) else 'tab', active(h, within)))
    return seen


def test_settings_keeps_the_focus_inside_and_gives_it_back_to_its_button(h):
    h.start(onboarding={'completed': True})
    AppFrame(h).wait_painted()
    settings = SettingsDialog(h)
    focus_sidebar_button(h, 'Settings')
    h.keys(Keys.ENTER)
    settings.wait_shown()
    h.wait_until(lambda: not settings.consent_busy(), 'the consent to be read')
    assert active(h)['id'] == 'settings-language-select', active(h)

    left = [(key, a) for key, a in tab_around(h, settings.root) if a is None or not a['inside']]
    assert not left, f'the focus left the dialog: {left}'
    assert not h.exists(HelpPanel.root) and h.dialogs.calls() == [], 'a control behind the dialog was used'

    # Space on the box: it stays focused while the choice is saved, and after.
    while active(h)['testid'] != 'settings-analytics-toggle':
        h.keys(Keys.TAB)
    h.keys(Keys.SPACE)
    h.wait_until(lambda: settings.analytics_on(), 'the box to show the saved choice')
    assert active(h)['testid'] == 'settings-analytics-toggle', active(h)
    assert h.store('settings.json').get('analyticsConsent') == 'granted'
    h.keys(Keys.SPACE)
    h.wait_until(lambda: not settings.analytics_on() and not settings.consent_busy(), 'analytics off again')
    assert active(h)['testid'] == 'settings-analytics-toggle', active(h)

    h.keys(Keys.ESCAPE)
    h.wait_gone('[data-testid="settings-backdrop"]')
    h.wait_until(lambda: (active(h) or {}).get('text') == 'Settings', 'the focus back on the Settings button')

    # Enter on Close does what it says, and the focus goes back all the same.
    h.keys(Keys.ENTER)
    settings.wait_shown()
    while active(h)['text'] != 'Close':
        h.keys((Keys.SHIFT, Keys.TAB))
    h.keys(Keys.ENTER)
    h.wait_gone('[data-testid="settings-backdrop"]')
    h.wait_until(lambda: (active(h) or {}).get('text') == 'Settings', 'the focus back on the Settings button')


def test_help_keeps_the_focus_inside_and_gives_it_back_on_escape_and_f1(h):
    h.start(onboarding={'completed': True})
    AppFrame(h).wait_painted()
    panel = HelpPanel(h)
    for close in (Keys.ESCAPE, Keys.F1):
        focus_sidebar_button(h, 'Help')
        h.keys(Keys.ENTER)
        panel.wait_settled()
        left = [(key, a) for key, a in tab_around(h, panel.root, presses=4) if a is None or not a['inside']]
        assert not left, f'the focus left the help panel: {left}'
        h.keys(close)
        panel.wait_closed()
        h.wait_until(lambda: (active(h) or {}).get('text') == 'Help', 'the focus back on the Help button')

    # Opened by F1 from a control, it goes back to that control.
    focus_sidebar_button(h, 'Settings')
    h.keys(Keys.F1)
    panel.wait_settled()
    h.keys(Keys.F1)
    panel.wait_closed()
    h.wait_until(lambda: (active(h) or {}).get('text') == 'Settings', 'the focus back where F1 was pressed')


def test_a_renamed_track_leaves_the_focus_on_its_name_row(h):
    ride = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Morning Ride', n=20)
    h.start(onboarding={'completed': True})
    Sidebar(h).import_file(ride)
    TrackView(h).wait_painted(20)
    header = TrackHeader(h)
    header.start_editing('name')
    header.retype('Evening Ride')
    header.commit()
    header.wait_closed('name')
    h.wait_until(lambda: [t['name'] for t in h.invoke('list_files')] == ['Evening Ride'], 'the native rename')
    h.wait_until(lambda: (active(h) or {}).get('testid') == 'metadata-name', 'the focus on the name row')
    # Enter there opens the editor again, and Escape leaves it for the row once more.
    h.keys(Keys.ENTER)
    h.wait_until(lambda: header.editing('name'), 'the name editor again')
    h.keys(Keys.ESCAPE)
    header.wait_closed('name')
    h.wait_until(lambda: (active(h) or {}).get('testid') == 'metadata-name', 'the focus on the name row')
    assert header.is_open()


def test_enter_on_undo_undoes_edit_after_edit_and_the_focus_stays_on_the_button(h):
    n = 60
    ride = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Morning Ride', n=n)
    h.start(onboarding={'completed': True})
    Sidebar(h).import_file(ride)
    view, tools, bar, charts = TrackView(h), Toolbar(h), EditBar(h), Charts(h)
    view.wait_painted(n)
    counts = [n]
    for _ in range(2):
        tools.choose('crop')
        charts.click_point('elevation', counts[-1] // 3, counts[-1])
        charts.click_point('elevation', counts[-1] // 3 + 5, counts[-1])
        bar.wait_shown()
        removed = bar.points()
        bar.apply()
        counts.append(counts[-1] - removed)
        view.wait_painted(counts[-1])
    assert h.invoke('list_files')[0]['point_count'] == counts[-1]
    h.js('document.querySelector(arguments[0]).focus()', Toolbar.undo_button)
    for count in reversed(counts[:-1]):
        h.keys(Keys.ENTER)
        view.wait_painted(count)
        h.wait_until(lambda: h.invoke('list_files')[0]['point_count'] == count, f'{count} points again')
        if count != n:
            # Drawn again, the track gives the focus to no one else: the next Enter undoes again.
            h.wait_until(lambda: h.js('return document.activeElement.matches(arguments[0])', Toolbar.undo_button),
                         'the focus on the Undo button')
    assert not tools.undo_enabled()


def walk_to_the_tool_step(h, step):
    """Starts the tour from the welcome dialog and takes it over its first three steps, each by
    step(progress); answers the tour at the fourth."""
    h.start()
    welcome = OnboardingDialog(h)
    welcome.wait_shown()
    welcome.choose('Start Tour')
    tour = Tour(h)
    for progress in ['1 / 6', '2 / 6', '3 / 6']:
        tour.wait_step(progress)
        step(progress)
    tour.wait_step('4 / 6')
    return tour


def test_enter_walks_the_tour_from_next_to_the_tool_to_done(h):
    def enter_on_next(progress):
        h.wait_until(lambda: (active(h, Tour.root) or {}).get('text') == 'Next', f'the focus on Next at {progress}')
        h.keys(Keys.ENTER)
    tour = walk_to_the_tool_step(h, enter_on_next)
    toolbar = Toolbar(h)
    # The step without Next starts on the tool it asks for.
    h.wait_until(lambda: (active(h, '[data-tour-tool="spike-detection"]') or {}).get('inside'), 'the focus on the tool')
    h.keys(Keys.ENTER)
    tour.wait_step('5 / 6')
    assert toolbar.active() == 'spike-detection'

    h.wait_until(lambda: (active(h, Tour.root) or {}).get('text') == 'Next', 'the focus on Next at 5 / 6')
    h.keys(Keys.ENTER)
    tour.wait_step('6 / 6')
    h.wait_until(lambda: (active(h, Tour.root) or {}).get('text') == 'Done', 'the focus on Done')
    h.keys(Keys.ENTER)
    post = OnboardingDialog(h)
    post.wait_shown()
    assert post.title() == 'Tour Complete!'


def test_back_on_the_tool_step_picking_the_picked_tool_moves_on_and_keeps_it(h):
    tour = walk_to_the_tool_step(h, lambda _progress: Tour(h).next())
    toolbar = Toolbar(h)
    toolbar.choose('spike-detection')
    tour.wait_step('5 / 6')
    tour.back()
    tour.wait_step('4 / 6')
    assert toolbar.active() == 'spike-detection'
    toolbar.choose('spike-detection')
    tour.wait_step('5 / 6')
    assert toolbar.active() == 'spike-detection'
    assert SpikePanel(h).shown(), 'the spike panel went with the tool'
