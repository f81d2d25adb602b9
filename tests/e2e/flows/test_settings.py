"""The settings dialog: the language for now and the next start, or for this session only when it
cannot be saved; analytics consent with a save that fails and its retry; the import of an earlier
installation's settings; and the dialog in short windows in German."""

import json
import os
import shutil
import tempfile

from harness import Dialogs, Keys
from pages import AppFrame, Sidebar, SettingsDialog, Toasts
from trackfiles import write_gpx

STARTED = {'completed': True}
IMPORT_FAILED = 'Could not import settings. Select a folder containing valid Kestrimondal settings and try again.'
PERSIST_FAILED = ("Couldn't save your preference. Analytics are off for this session. "
                  'Try saving again to keep them off after restarting.')
PERSIST_FAILED_DE = ('Deine Einstellung konnte nicht gespeichert werden. Analysen sind für diese Sitzung deaktiviert. '
                     'Versuche erneut zu speichern, damit sie auch nach einem Neustart deaktiviert bleiben.')
LANGUAGE_NOT_SAVED_DE = ('Deine Spracheinstellung konnte nicht gespeichert werden. '
                         'Die Änderung gilt nur für diese Sitzung.')
OLD_RIDE = {'path': '/old/install/ride.gpx', 'name': 'Old Ride', 'lastOpened': '2024-03-01T10:00:00.000Z'}


def legacy_folder(files):
    """An earlier installation's settings folder holding `files` (name -> dict, or raw text)."""
    folder = tempfile.mkdtemp(prefix='com.kestrimondal.desktop ')
    for name, content in files.items():
        with open(os.path.join(folder, name), 'w') as f:
            f.write(content if isinstance(content, str) else json.dumps(content))
    return folder


def open_settings(h, **start):
    h.start(onboarding=STARTED, **start)
    AppFrame(h).wait_painted()
    settings = SettingsDialog(h)
    settings.open()
    return settings


def test_language_redraws_the_page_and_is_used_at_the_next_start(h):
    settings = open_settings(h)
    assert settings.title() == 'Settings' and settings.language() == 'English'
    # The keyboard is in the language select from the start.
    assert h.js('return document.activeElement.id') == 'settings-language-select'
    settings.choose_language('Deutsch')
    h.wait_until(lambda: settings.title() == 'Einstellungen', 'the dialog in German')
    assert settings.language() == 'Deutsch'
    assert h.by_text('Importieren', Sidebar.root + ' button'), 'the sidebar stayed in English'
    h.wait_until(lambda: h.store('settings.json') == {'language': 'de'}, 'the language on disk')
    h.screenshot('german')
    h.keys(Keys.ESCAPE)
    h.wait_gone('[data-testid="settings-backdrop"]')

    h.restart_app()
    AppFrame(h).wait_painted()
    settings.open('Einstellungen')
    assert settings.language() == 'Deutsch'


def unsaveable(h):
    """Puts a folder where the settings file goes, so no rename can replace it, whoever runs the
    tests; gives the function that takes it away again."""
    path = os.path.join(h.data_dir, 'settings.json')
    if os.path.exists(path):
        os.remove(path)
    os.mkdir(path)
    return lambda: os.rmdir(path)


def test_a_language_that_cannot_be_saved_holds_for_this_session_only(h):
    settings = open_settings(h)
    toasts = Toasts(h)
    toasts.record()
    saveable = unsaveable(h)
    settings.choose_language('Deutsch')
    h.wait_until(lambda: ['error', LANGUAGE_NOT_SAVED_DE, ''] in toasts.seen(), 'the toast of the failed save')
    assert settings.title() == 'Einstellungen'

    # The next save of another setting writes that setting alone.
    saveable()
    assert settings.set_analytics(True)
    assert h.store('settings.json') == {'analyticsConsent': 'granted'}, h.store('settings.json')
    settings.close('Schließen')
    h.restart_app()
    AppFrame(h).wait_painted()
    settings.open()
    assert settings.title() == 'Settings' and settings.analytics_on()


def test_consent_on_and_off_is_stored_and_nothing_loads_without_a_key(h):
    requests_before = len(h.host.sink.requests)
    settings = open_settings(h)
    assert not settings.analytics_on()
    assert settings.set_analytics(True), 'the box did not show the saved consent'
    assert h.store('settings.json') == {'analyticsConsent': 'granted'}
    h.screenshot('consent')
    settings.close()
    settings.open()
    assert settings.analytics_on(), 'a new dialog lost the stored consent'
    assert settings.set_analytics(False)
    assert h.store('settings.json') == {'analyticsConsent': 'denied'}
    # This build has no analytics key: consent or not, no client is loaded and nothing is sent (the
    # update check at start is the only request that leaves the page).
    scripts = h.js("return performance.getEntriesByType('resource').map((e) => e.name)")
    assert not [s for s in scripts if 'no-external' in s or 'posthog' in s.lower()], scripts
    assert set(h.host.sink.hosts(requests_before)) <= {'releases.kestrimondal.invalid'}, h.host.sink.hosts(requests_before)


def test_a_consent_that_cannot_be_saved_shows_the_alert_until_a_retry_saves(h):
    settings = open_settings(h, settings={'language': 'en'})
    saveable = unsaveable(h)
    assert not settings.set_analytics(True)
    assert not settings.analytics_on()
    h.wait_until(lambda: settings.alert() == PERSIST_FAILED, 'the alert')
    assert h.text(settings.retry_css) == 'Save analytics off'
    h.screenshot('save-failed')
    settings.retry()
    assert settings.alert() == PERSIST_FAILED, 'the alert went though the save failed again'

    saveable()
    settings.retry()
    h.wait_until(lambda: settings.alert() is None, 'the alert to go')
    assert not settings.analytics_on()
    assert h.store('settings.json') == {'language': 'en', 'analyticsConsent': 'denied'}, h.store('settings.json')


def test_settings_import_cancelled_failed_and_done_keeps_what_it_wrote(h):
    d = tempfile.mkdtemp(prefix='rides ')
    ride = write_gpx(os.path.join(d, 'new.gpx'), name='New Ride')
    settings = open_settings(h)
    toasts = Toasts(h)
    toasts.record()

    settings.import_settings(Dialogs.cancel('folder'))
    broken = legacy_folder({'settings.json': '{"language": '})
    settings.import_settings(Dialogs.folder(broken))
    assert toasts.wait('Could not import settings. Select a folder containing valid Kestrimondal settings and try '
                       'again.') == 'error'
    assert [t[1] for t in toasts.seen()] == [IMPORT_FAILED], toasts.seen()
    assert h.store('settings.json') == {}

    old = legacy_folder({'settings.json': {'language': 'fr', 'analyticsConsent': 'granted'},
                         'onboarding.json': {'completed': True},
                         'recent-files.json': {'recent': [OLD_RIDE]}})
    settings.import_settings(Dialogs.folder(old))
    assert toasts.wait('Restored 2 settings. Save your work and restart to apply them.') == 'success'
    assert [c['call'] for c in h.dialogs.calls()] == ['folder_dialog'] * 3, h.dialogs.calls()
    # The page goes on in English and writes its own keys; the imported ones stay beside them.
    assert settings.title() == 'Settings'
    assert settings.set_analytics(True)
    settings.close()
    Sidebar(h).import_file(ride)
    Sidebar(h).wait_tracks(['New Ride'])
    h.wait_until(lambda: len(h.store('recent-files.json').get('recent', [])) == 2, 'the new ride in the recent list')
    assert h.store('settings.json') == {'language': 'fr', 'analyticsConsent': 'granted'}, h.store('settings.json')
    assert [e['name'] for e in h.store('recent-files.json')['recent']] == ['New Ride', 'Old Ride']
    shutil.rmtree(broken)
    shutil.rmtree(old)

    h.restart_app()
    AppFrame(h).wait_painted()
    h.by_text('Paramètres', Sidebar.root + ' button')
    h.wait_until(lambda: Sidebar(h).recent_names() == ['New Ride', 'Old Ride'], 'both rides in the recent list')


def test_in_short_windows_in_german_the_title_and_close_stay_in_view_and_the_rest_scrolls(h):
    h.start(onboarding=STARTED, settings={'language': 'de'})
    AppFrame(h).wait_painted()
    settings = SettingsDialog(h)
    settings.open('Einstellungen')
    unsaveable(h)
    assert not settings.set_analytics(True)
    h.wait_until(lambda: settings.alert() == PERSIST_FAILED_DE, 'the alert')
    size = h.d.window_rect()
    for width, height in ((1024, 640), (800, 600)):
        h.d.window_rect({'width': width, 'height': height})
        h.wait_until(lambda: h.js('return [innerWidth, innerHeight]') == [width, height], f'a {width}x{height} window')
        h.wait_until(lambda: settings.box() == settings.box(), 'the card to stand still')
        left, top, right, bottom = settings.box()
        assert left >= 0 and top >= 0 and right <= width and bottom <= height, (settings.box(), width, height)
        title, close = settings.box('#settings-title'), settings.box(h.by_text('Schließen', settings.within('button')))
        assert top <= title[1] and close[3] <= bottom, (title, close, settings.box())
        h.screenshot(f'german-{width}x{height}')
        # What lies below the alert is reached by scrolling inside the card, and takes a click.
        label = 'Frühere Einstellungen importieren'
        settings.import_settings(Dialogs.cancel('folder'), label)
        found = settings.box(h.by_text(label, settings.within('button')))
        assert top <= found[1] and found[3] <= bottom, (found, settings.box())
    assert [c['call'] for c in h.dialogs.calls()] == ['folder_dialog'] * 2, h.dialogs.calls()
    settings.close('Schließen')
    h.d.window_rect({'width': size['width'], 'height': size['height']})
