"""The guided tour over the demo track and the help panel in the real window: the six steps with
the one the user passes by picking the spike tool, the post-tour dialog's two answers, the help key
ending a tour, and the help panel opened from the sidebar, by F1 and from a tool's badge, with its
replay of the walkthrough; each checked against the native side's open tracks."""

import os

from harness import Keys
from pages import HelpPanel, MainArea, OnboardingDialog, Sidebar, Toolbar, Tour, TrackView
from trackfiles import write_gpx

DEMO = 'Aare Valley Evening Ride'
HELP_TITLES = ['Trim from Start', 'Trim from End', 'Crop Section', 'Split Track', 'Remove Points',
               'GPS Spike Detection', 'Merge Tracks', 'Export']

def open_tracks(h):
    return sorted(t['name'] for t in h.invoke('list_files'))


def start_tour(h):
    welcome = OnboardingDialog(h)
    welcome.wait_shown()
    welcome.choose('Start Tour')
    tour = Tour(h)
    tour.wait_step('1 / 6')
    return tour


def pick_then_change_tool(h):
    """Picks the spike tool and, in the same moment, another one, as a quick second click would."""
    h.js('document.querySelector("[data-tour-tool=\\"spike-detection\\"] button").click();'
         'document.querySelector("[data-tour-tool=\\"crop\\"] button").click();')


def test_tour_walks_the_demo_track_and_keep_leaves_it_open(h):
    h.start()
    tour = start_tour(h)
    h.wait_until(lambda: h.store('onboarding.json') == {'completed': True}, 'the onboarding flag on disk')
    sidebar = Sidebar(h)
    sidebar.wait_tracks([DEMO])
    assert sidebar.selected_name() == DEMO
    assert open_tracks(h) == [DEMO]
    # The demo is no file of the user's: it is not among the recent ones.
    assert h.store('recent-files.json').get('recent', []) == [], h.store('recent-files.json')

    shown = []
    for progress in ['1 / 6', '2 / 6', '3 / 6']:
        tour.wait_step(progress)
        shown.append((tour.title(), tour.buttons()))
        if progress == '1 / 6':
            h.screenshot('tour-step')
        tour.next()
    tour.wait_step('4 / 6')
    shown.append((tour.title(), tour.buttons()))
    assert shown == [
        ('Your Track on the Map', ['close', 'Back', 'Next']),
        ('Data Charts', ['close', 'Back', 'Next']),
        ('Editing Tools', ['close', 'Back', 'Next']),
        ('Try It: Detect GPS Spikes', ['close', 'Back']),
    ], shown
    assert h.attr('.driver-popover-prev-btn', 'disabled') is None

    # Neither the right-arrow key nor a pick taken back at once moves on; picking the tool does.
    # Had either moved on, the toolbar would lie under the dimmed page and refuse the click.
    h.keys(Keys.RIGHT)
    toolbar = Toolbar(h)
    pick_then_change_tool(h)
    h.wait_until(lambda: toolbar.active() == 'crop', 'the second tool to be active')
    toolbar.choose('spike-detection')
    tour.wait_step('5 / 6')
    assert tour.title() == 'Export Your Track'
    h.screenshot('spike-picked')
    assert toolbar.active() == 'spike-detection'

    tour.next()
    tour.wait_step('6 / 6')
    assert (tour.title(), tour.buttons()) == ("You're All Set!", ['close', 'Back', 'Done'])
    assert 'Press F1 anytime for help' in h.text(tour.within('.driver-popover-description'))
    tour.next()

    post = OnboardingDialog(h)
    post.wait_shown()
    assert (post.title(), post.buttons()) == ('Tour Complete!', ['Keep Demo Data', 'Start Fresh'])
    assert tour.leftovers() == [], tour.leftovers()
    assert toolbar.active() is None
    h.screenshot('post-tour')
    post.choose('Keep Demo Data')
    sidebar.wait_tracks([DEMO])
    assert sidebar.selected_name() == DEMO
    assert open_tracks(h) == [DEMO]
    # The glitches that the spike step promises, found at the spike panel's first limit (48.5 m/s).
    demo_id = h.invoke('list_files')[0]['id']
    assert len(h.invoke('detect_spikes', {'trackId': demo_id, 'maxSpeedMs': 48.5})) == 3


def test_replay_from_help_then_start_fresh_closes_only_the_demo(h):
    ride = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Morning Ride')
    h.start()
    OnboardingDialog(h).choose('Skip')
    sidebar = Sidebar(h)
    sidebar.import_file(ride)
    sidebar.wait_tracks(['Morning Ride'])

    help_panel = HelpPanel(h)
    h.click(h.by_text('Help', '[data-slot="sidebar"] button'))
    help_panel.wait_shown()
    assert help_panel.card_titles() == HELP_TITLES, help_panel.card_titles()
    assert help_panel.scroll_top() == 0
    help_panel.replay()

    start_tour(h)
    sidebar.wait_tracks(['Morning Ride', DEMO])
    assert sidebar.selected_name() == DEMO
    h.keys(Keys.ESCAPE)
    post = OnboardingDialog(h)
    post.wait_shown()
    assert post.title() == 'Tour Complete!'
    assert Tour(h).leftovers() == []
    post.choose('Start Fresh')
    sidebar.wait_tracks(['Morning Ride'])
    MainArea(h).wait_view('prompt')
    assert open_tracks(h) == ['Morning Ride']
    assert h.store('onboarding.json') == {'completed': True}


def test_help_key_during_the_tour_ends_it_without_the_dialog_or_leftovers(h):
    h.start()
    tour = start_tour(h)
    tour.next()
    tour.wait_step('2 / 6')
    h.keys(Keys.F1)
    help_panel = HelpPanel(h)
    help_panel.wait_shown()
    h.wait_until(lambda: tour.leftovers() == [], 'the tour to leave nothing behind')
    h.keys(Keys.F1)
    help_panel.wait_closed()
    assert not OnboardingDialog(h).shown()
    Sidebar(h).wait_tracks([DEMO])
    assert open_tracks(h) == [DEMO]
    # The page takes the pointer again.
    toolbar = Toolbar(h)
    toolbar.choose('crop')
    h.wait_until(lambda: toolbar.active() == 'crop', 'the crop tool to be picked')
    assert not OnboardingDialog(h).shown(), 'the post-tour dialog came after all'


def test_a_demo_answering_after_the_tour_ended_is_closed_again(h):
    # A demo track long enough that its import still runs when the help key ends the tour.
    folder = os.path.join(h.home, 'app')
    os.makedirs(os.path.join(folder, 'resources'))
    write_gpx(os.path.join(folder, 'resources', 'demo-track.gpx'), name='Long Demo', n=200_000, step=0.00001)
    h.start(resources=folder)
    h.js('window.__helpKeyAt = null; document.addEventListener("keydown", (e) => {'
         ' if (e.key === "F1" && window.__helpKeyAt === null) window.__helpKeyAt = performance.now(); }, true)')
    OnboardingDialog(h).choose('Start Tour')
    h.wait_until(lambda: h.mark_time('km:tour-demo-requested'), 'the demo import to be asked for')
    h.keys(Keys.F1)
    HelpPanel(h).wait_shown()

    answered = h.wait_until(lambda: h.js('return performance.getEntriesByName("km:tour-demo-answered")[0]?.startTime'),
                            'the demo import to answer', timeout=120)
    assert h.js('return window.__helpKeyAt') < answered, 'the demo answered before the help key: make it longer'
    h.wait_until(lambda: open_tracks(h) == [], 'the late demo to be closed on the native side')
    assert Sidebar(h).track_names() == []
    assert not OnboardingDialog(h).shown()


def test_badge_opens_help_at_its_tools_card_and_f1_at_the_top(h):
    ride = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Badge Ride')
    h.start(onboarding={'completed': True})
    Sidebar(h).import_file(ride)
    TrackView(h).wait_painted(30)
    toolbar = Toolbar(h)
    h.hover('[data-tour-tool="merge"]')
    badge = toolbar.help_badge('merge')
    h.wait_until(lambda: h.js('return getComputedStyle(arguments[0]).opacity', badge) == '1', 'the badge to show')
    h.click(badge)
    help_panel = HelpPanel(h)
    help_panel.wait_shown()
    help_panel.wait_card_at_top('merge')
    assert help_panel.scroll_top() > 0
    assert help_panel.covers('.leaflet-control-layers'), "the map's controls show through the help panel"
    h.screenshot('help-merge')

    h.keys(Keys.F1)
    help_panel.wait_closed()
    h.keys(Keys.F1)
    help_panel.wait_shown()
    h.wait_until(lambda: help_panel.card_offset('trim-start') > 0, 'the panel laid out')
    assert help_panel.scroll_top() == 0, 'F1 opened the panel at the last card'
    h.screenshot('help')
