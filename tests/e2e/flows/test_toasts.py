"""Toasts beside the view on top: with the update offer (which stays until it is answered), an
error or a success toast, each modal view (the settings dialog at 800x600 and in German at
1024x640, the welcome dialog, the tour) keeps every control uncovered, the toast's own buttons take
the clicks, and a toast with no room beside the view waits and shows once the view has closed."""

import json
import os
import tempfile

from harness import Dialogs
from pages import AppFrame, OnboardingDialog, SettingsDialog, Toasts, Tour
from updates import UpdateServer

OFFER = 'Update available'
IMPORT_DE = 'Frühere Einstellungen importieren'

# The toasts shown now and the boxes they must keep off: those of the modal views and of the
# element the tour points at; each box as [left, top, right, bottom]; and, for every button of
# either, whether a click at its centre reaches it.
LAYOUT = """
    const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
    const shown = (e) => e.getClientRects().length > 0;
    const toasts = [...document.querySelectorAll('[data-sonner-toast][data-visible="true"]')].filter(shown);
    const views = [...document.querySelectorAll('[data-testid="settings-card"], [data-slot="onboarding-dialog"], ' +
      '[data-slot="sheet-content"][data-state="open"], .driver-popover, .driver-active-element')].filter(shown);
    const hitAt = (b) => {
      const r = b.getBoundingClientRect();
      return document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // A toast's button must take the click; a view's button must not lose it to a toast (one
    // scrolled out of its card's view is hidden by the card, not by a toast).
    const reached = (b, ofToast) => {
      const hit = hitAt(b);
      return ofToast ? !!hit && b.contains(hit) : !hit || !hit.closest('[data-sonner-toast]');
    };
    const buttons = (list, ofToast) => list.flatMap((e) => [...e.querySelectorAll('button:not(:disabled)')])
      .filter(shown).map((b) => [(b.innerText || b.getAttribute('aria-label') || '').trim(), reached(b, ofToast)]);
    const moving = [...toasts, ...views].some((e) => e.getAnimations({ subtree: true })
      .some((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity));
    return moving ? null : { toasts: toasts.map(box), views: views.map(box), titles: toasts.map(
      (t) => (t.querySelector('[data-title]') || {}).textContent), toastButtons: buttons(toasts, true),
      viewButtons: buttons(views, false) };
"""


def layout(h):
    """The layout once nothing moves and it is the same at two looks in a row."""
    last = [None]

    def still():
        now = h.js(LAYOUT)
        same, last[0] = now is not None and now == last[0], now
        return same and now
    return h.wait_until(still, 'the toasts and the view to stand still')


def apart(a, b):
    return a[2] <= b[0] or b[2] <= a[0] or a[3] <= b[1] or b[3] <= a[1]


def assert_clear(h, title):
    """The toast titled `title` is shown, lies apart from every view on top, and every button of
    both takes the clicks."""
    found = h.wait_until(lambda: (lambda l: title in l['titles'] and l)(layout(h)), f'the toast {title!r} shown')
    assert found['views'], 'no modal view is open'
    covering = [(t, v) for t in found['toasts'] for v in found['views'] if not apart(t, v)]
    assert not covering, f'a toast covers the view: {covering}'
    missed = [b for b in found['toastButtons'] + found['viewButtons'] if not b[1]]
    assert not missed, f'buttons that a click does not reach: {missed}'
    return found


def resize(h, width, height):
    h.d.window_rect({'width': width, 'height': height})
    h.wait_until(lambda: h.js('return [innerWidth, innerHeight]') == [width, height], f'a {width}x{height} window')


def offering(h, **start):
    workdir = os.path.join(h.home, 'updates')
    os.makedirs(workdir)
    updates = UpdateServer(workdir)
    h.start(env=updates.env(), **start)
    return updates


def test_the_update_offer_keeps_off_settings_at_800x600_in_german_and_both_take_their_clicks(h):
    updates = offering(h, onboarding={'completed': True}, settings={'language': 'de'})
    try:
        size = h.d.window_rect()
        resize(h, 800, 600)
        AppFrame(h).wait_painted()
        toasts = Toasts(h)
        toasts.wait_settled(OFFER)
        settings = SettingsDialog(h)
        settings.open('Einstellungen')
        assert_clear(h, OFFER)
        h.screenshot('settings-toast-800x600-de')
        # A click on Close closes the dialog, and the offer stays for its own answer.
        settings.close('Schließen')
        toasts.close(OFFER)
        h.wait_until(lambda: OFFER not in [t[1] for t in toasts.all()], 'the offer to go')
        h.d.window_rect({'width': size['width'], 'height': size['height']})
    finally:
        updates.close()


def test_in_german_at_1024x640_a_success_toast_keeps_off_settings(h):
    h.start(onboarding={'completed': True}, settings={'language': 'de'})
    size = h.d.window_rect()
    resize(h, 1024, 640)
    AppFrame(h).wait_painted()
    folder = tempfile.mkdtemp(prefix='com.kestrimondal.desktop ')
    with open(os.path.join(folder, 'onboarding.json'), 'w') as f:
        json.dump({'completed': True}, f)
    with open(os.path.join(folder, 'recent-files.json'), 'w') as f:
        json.dump({'recent': [{'path': '/old/ride.gpx', 'name': 'Old Ride', 'lastOpened': '2024-03-01T10:00:00.000Z'}]}, f)
    settings = SettingsDialog(h)
    settings.open('Einstellungen')
    # The settings between the title and Close scroll in a window this short.
    h.js('arguments[0].scrollIntoView({ block: "nearest" })', h.by_text(IMPORT_DE, settings.within('button')))
    settings.import_settings(Dialogs.folder(folder), label=IMPORT_DE)
    # Only the recent files were missing here: one setting, said in the singular.
    assert_clear(h, '1 Einstellung wiederhergestellt. Speichere deine Arbeit und starte neu, um sie zu übernehmen.')
    h.screenshot('settings-success-toast-1024x640-de')
    settings.close('Schließen')
    h.d.window_rect({'width': size['width'], 'height': size['height']})


def test_the_update_offer_keeps_off_the_welcome_dialog_and_the_tour(h):
    updates = offering(h)
    try:
        welcome = OnboardingDialog(h)
        welcome.wait_shown()
        Toasts(h).wait(OFFER)
        assert_clear(h, OFFER)
        h.screenshot('welcome-toast')
        welcome.choose('Start Tour')
        tour = Tour(h)
        for progress in ['1 / 6', '2 / 6']:
            tour.wait_step(progress)
            # Where the tour leaves no room, the offer waits; where it does, it keeps off the tour.
            now = layout(h)
            covering = [(t, v) for t in now['toasts'] for v in now['views'] if not apart(t, v)]
            assert not covering, f'at {progress} a toast covers the tour: {covering}'
            missed = [b for b in now['toastButtons'] + now['viewButtons'] if not b[1]]
            assert not missed, f'at {progress} buttons that a click does not reach: {missed}'
            tour.next()
        tour.wait_step('3 / 6')
        tour.close()
        OnboardingDialog(h).choose('Keep Demo Data')
        # With no view on top the offer is back in its corner, still waiting for its answer.
        Toasts(h).wait_settled(OFFER)
    finally:
        updates.close()
